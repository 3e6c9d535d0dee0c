/*
 * Holds the current application object, shows its messages and sets the process-wide date pattern
 * from a locale. ShowMessage goes through the current application to its replaceable display or a
 * message box, and falls back to the Qt log when no application is set. Constructing a
 * TApplication rewrites FormatSettings but does not make it current; SetApplication does that.
 */
#include "platform/ui/Application.h"

#include <QGuiApplication>
#include <QLocale>
#include <QMessageBox>
#include <QString>
#include <QtGlobal>
#include <optional>

#include "platform/data/TextRules.h"

namespace vcl {

namespace {

// Not owned: the destructor of the object it points to resets it.
TApplication* currentApplication = nullptr;

constexpr const char* kIsoDate = "yyyy-MM-dd";

bool IsDateLetter(QChar c) { return c == u'y' || c == u'M' || c == u'd'; }

// One run of a date letter in the record set's tokens (yyyy yy MM M dd d), or
// nothing when the run names a month or weekday or has no such token.
std::optional<std::string> DateToken(QChar letter, qsizetype length) {
  // A run of y other than two becomes the four-digit year, so "d.M.y" turns into "d.M.yyyy".
  if (letter == u'y') return length == 2 ? "yy" : "yyyy";
  if (length > 2) return std::nullopt;
  return std::string(static_cast<std::size_t>(length), static_cast<char>(letter.unicode()));
}

// Qt's date pattern in the record set's tokens; nothing when it cannot be
// written with them (month names, weekday names, quoted letters).
std::optional<std::string> ConvertDatePattern(const QString& pattern) {
  std::string result;
  // No step here: each branch moves i past what it consumed, be it a run, a quoted part or one
  // character.
  for (qsizetype i = 0; i < pattern.size();) {
    const QChar c = pattern[i];
    if (IsDateLetter(c)) {
      qsizetype end = i;
      while (end < pattern.size() && pattern[end] == c) ++end;
      const auto token = DateToken(c, end - i);
      if (!token) return std::nullopt;
      result += *token;
      i = end;
    } else if (c == u'\'') {
      // Without a closing quote the literal runs to the end of the pattern.
      const qsizetype close = pattern.indexOf(u'\'', i + 1);
      const QString literal = pattern.mid(i + 1, close < 0 ? -1 : close - i - 1);
      // The target pattern has no quoting, so a quoted y, M or d would be read as a token; the
      // "de" in "d 'de' M" makes the whole pattern fail.
      for (QChar l : literal)
        if (IsDateLetter(l)) return std::nullopt;
      // Two quotes in a row stand for one literal quote.
      result += literal.isEmpty() ? std::string("'") : literal.toStdString();
      i = close < 0 ? pattern.size() : close + 1;
    } else {
      result += QString(c).toStdString();
      ++i;
    }
  }
  return result;
}

QString ApplicationTitle() { return QGuiApplication::applicationDisplayName(); }

}  // namespace

TApplication::TApplication() { ApplyLocaleFormats(QLocale::system()); }

TApplication::~TApplication() {
  // Another object may have been made current since, and must stay so.
  if (currentApplication == this) currentApplication = nullptr;
}

void TApplication::ShowException(const std::exception& error) {
  const std::string message = error.what();
  if (errorDisplay_) {
    errorDisplay_(message);
    return;
  }
  QMessageBox::critical(MainForm(), ApplicationTitle(), QString::fromUtf8(message));
}

void TApplication::SetErrorDisplay(Display display) { errorDisplay_ = std::move(display); }

void TApplication::ShowMessageText(const std::string& message) {
  if (messageDisplay_) {
    messageDisplay_(message);
    return;
  }
  QMessageBox::information(MainForm(), ApplicationTitle(), QString::fromUtf8(message));
}

void TApplication::SetMessageDisplay(Display display) { messageDisplay_ = std::move(display); }

TApplication* Application() { return currentApplication; }

void SetApplication(TApplication* application) { currentApplication = application; }

void ShowMessage(const std::string& message) {
  if (TApplication* application = Application()) {
    application->ShowMessageText(message);
    return;
  }
  // The text is passed as an argument, so percent signs in it are not taken as format directives.
  qWarning("%s", message.c_str());
}

void ApplyLocaleFormats(const QLocale& locale) {
  const auto pattern = ConvertDatePattern(locale.dateFormat(QLocale::ShortFormat));
  // Only the date pattern is replaced; LongTimeFormat keeps its value.
  FormatSettings().ShortDateFormat = pattern ? *pattern : kIsoDate;
}

}  // namespace vcl
