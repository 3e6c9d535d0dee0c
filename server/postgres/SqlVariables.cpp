#include "server/postgres/SqlVariables.h"

#include <stdexcept>

namespace server::postgres {

namespace {

bool IsVariableChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsVariableStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// A character that continues an identifier or keyword: a `$` or quote right
// after one starts no dollar quote or escape string.
bool IsIdentifierChar(char c) {
  return IsVariableChar(c) || c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

// The first character of a dollar quote's tag.
bool IsTagStart(char c) { return IsVariableStart(c) || static_cast<unsigned char>(c) >= 0x80; }

[[noreturn]] void Unterminated(std::string_view what, std::size_t at) {
  throw std::invalid_argument(std::string(what) + " from byte " + std::to_string(at) +
                              " does not end");
}

std::string Quoted(std::string_view value, char quote) {
  std::string text(1, quote);
  bool backslash = false;
  for (const char c : value) {
    if (c == quote) text += quote;
    if (quote == '\'' && c == '\\') {
      text += '\\';
      backslash = true;
    }
    text += c;
  }
  text += quote;
  // As PQescapeLiteral: a backslash doubled needs the escape string syntax.
  return backslash ? " E" + text : text;
}

class Substitution {
 public:
  Substitution(std::string_view sql, std::span<const SqlVariable> variables)
      : sql_(sql), variables_(variables) {}

  std::string Run() {
    out_.reserve(sql_.size());
    while (at_ < sql_.size()) {
      const char c = sql_[at_];
      const char next = at_ + 1 < sql_.size() ? sql_[at_ + 1] : '\0';
      const bool tokenStart = at_ == 0 || !IsIdentifierChar(sql_[at_ - 1]);
      if (c == '-' && next == '-') {
        const std::size_t end = sql_.find('\n', at_);
        Copy(end == std::string_view::npos ? sql_.size() : end);
      } else if (c == '/' && next == '*') {
        BlockComment();
      } else if (c == '\'') {
        // E'…' and e'…' take backslash escapes.
        const bool escapes = at_ > 0 && (sql_[at_ - 1] == 'E' || sql_[at_ - 1] == 'e') &&
                             (at_ < 2 || !IsIdentifierChar(sql_[at_ - 2]));
        QuotedText('\'', escapes);
      } else if (c == '"') {
        QuotedText('"', false);
      } else if (c == '$' && tokenStart && (next == '$' || IsTagStart(next))) {
        DollarQuote();
      } else if (c == ':' && next == ':') {
        Copy(at_ + 2);
      } else if (c != ':' || !Variable()) {
        out_ += c;
        ++at_;
      }
    }
    return std::move(out_);
  }

 private:
  void Copy(std::size_t end) {
    out_.append(sql_.substr(at_, end - at_));
    at_ = end;
  }

  const std::string& Value(std::string_view name) const {
    for (const SqlVariable& variable : variables_) {
      if (variable.name == name) return variable.value;
    }
    throw std::invalid_argument("no value for the variable " + std::string(name));
  }

  // Replaces :name, :'name' or :"name" at the colon; false when what follows
  // the colon is no variable, which psql sends as it is.
  bool Variable() {
    const char quote = at_ + 1 < sql_.size() ? sql_[at_ + 1] : '\0';
    const bool quoted = quote == '\'' || quote == '"';
    const std::size_t begin = at_ + (quoted ? 2 : 1);
    // The program's names start with a letter or "_": ":2" of an array's
    // slice is none.
    if (begin == sql_.size() || !IsVariableStart(sql_[begin])) return false;
    std::size_t end = begin;
    while (end < sql_.size() && IsVariableChar(sql_[end])) ++end;
    const std::string_view name = sql_.substr(begin, end - begin);
    if (!quoted) {
      out_ += Value(name);
      at_ = end;
      return true;
    }
    if (end == sql_.size() || sql_[end] != quote) return false;
    out_ += Quoted(Value(name), quote);
    at_ = end + 1;
    return true;
  }

  void BlockComment() {
    const std::size_t start = at_;
    int depth = 0;
    while (at_ < sql_.size()) {
      if (sql_.substr(at_, 2) == "/*") {
        ++depth;
        Copy(at_ + 2);
      } else if (sql_.substr(at_, 2) == "*/") {
        Copy(at_ + 2);
        if (--depth == 0) return;
      } else {
        Copy(at_ + 1);
      }
    }
    Unterminated("the comment", start);
  }

  // A literal or quoted identifier: a doubled quote stays inside it.
  void QuotedText(char quote, bool escapes) {
    const std::size_t start = at_;
    std::size_t end = at_ + 1;
    while (true) {
      if (end >= sql_.size()) Unterminated(quote == '"' ? "the identifier" : "the literal", start);
      if (escapes && sql_[end] == '\\') {
        end += 2;
      } else if (sql_[end] == quote) {
        if (end + 1 < sql_.size() && sql_[end + 1] == quote) {
          end += 2;
        } else {
          break;
        }
      } else {
        ++end;
      }
    }
    Copy(end + 1);
  }

  // $$…$$ or $tag$…$tag$.
  void DollarQuote() {
    std::size_t end = at_ + 1;
    while (end < sql_.size() && sql_[end] != '$' && IsIdentifierChar(sql_[end])) ++end;
    if (end == sql_.size() || sql_[end] != '$') {
      out_ += sql_[at_++];  // no tag ends here: a `$` of something else
      return;
    }
    const std::string_view delimiter = sql_.substr(at_, end + 1 - at_);
    const std::size_t close = sql_.find(delimiter, end + 1);
    if (close == std::string_view::npos) Unterminated("the body " + std::string(delimiter), at_);
    Copy(close + delimiter.size());
  }

  std::string_view sql_;
  std::span<const SqlVariable> variables_;
  std::size_t at_ = 0;
  std::string out_;
};

}  // namespace

std::string Substitute(std::string_view sql, std::span<const SqlVariable> variables) {
  return Substitution(sql, variables).Run();
}

}  // namespace server::postgres
