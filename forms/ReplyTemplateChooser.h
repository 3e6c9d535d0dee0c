#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class TfrmAnsw;
class TfrmUserIdea;
namespace zeb {
class TZEBClient;
}
namespace vcl {
class TMemo;
}

// The reply dialog's 常用回复: the centre's shared templates and the
// operator's own, listed once when the dialog opens (a host must offer
// them, protocol/Offers.h). A title "分类::标题" files its template under
// 分类; the templates without a category come first, then each category in
// the order it first appears, and they are numbered in the order listed.
// Choosing one, or Ctrl+1 to Ctrl+9 for the first nine, puts it into the
// reply at the cursor, after the greeting the dialog opened with, with its
// placeholders filled ({昵称}, {工号}, {姓名}); a line beside the list shows
// the text of the one highlighted. Its last item keeps the reply as written
// as one of the operator's own, under a title the operator is asked for.
class ReplyTemplateChooser : public QWidget {
  Q_OBJECT
 public:
  // Sends the template request and takes the dialog's row for templates.
  ReplyTemplateChooser(TfrmAnsw& dialog, TfrmUserIdea& feedbackWindow);

  int TemplateCount() const { return static_cast<int>(templates_.size()); }
  // Puts template `index` (0 the one numbered 1) into the reply; nothing for
  // one that is not there.
  void InsertTemplate(int index);
  // Keeps the reply, without the greeting, as one of the operator's own
  // templates under the title the operator gives, and offers it at once;
  // says what it did.
  void SaveReplyAsOwn();
  // Puts the focus on the list and opens it, as Alt+T does.
  void OpenList();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Template {
    QString category;  // empty: listed before the categories
    QString name;      // the title without its category
    bool own;
    QString text;  // filled
  };
  // Where it went in the list, 0 the first.
  int AddTemplate(const QString& title, bool own, const QString& text);
  void ListTemplates();
  void Preview(int item);
  std::optional<QString> AskTitle(const QString& proposal);
  bool OpensList(const QKeyEvent& key) const;

  TfrmAnsw& dialog_;
  vcl::TMemo& reply_;
  QComboBox* chooser_;
  QLabel* label_;
  class TemplatePreview;
  TemplatePreview* preview_;
  zeb::TZEBClient& client_;
  std::string workerNo_;
  QString greeting_;                 // what the dialog opened with when it was a greeting
  std::vector<Template> templates_;  // in the order listed and numbered
};
