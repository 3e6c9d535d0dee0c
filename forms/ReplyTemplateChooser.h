#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <string>

class QComboBox;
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
// them, protocol/Offers.h). Choosing one, or Ctrl+1 to Ctrl+9 for the first
// nine, puts it into the reply at the cursor, after the greeting the dialog
// opened with, with its placeholders filled ({昵称}, {工号}, {姓名}). Its
// last item keeps the reply as written as one of the operator's own.
class ReplyTemplateChooser : public QWidget {
  Q_OBJECT
 public:
  // Sends the template request and takes the place between the region
  // chooser and the buttons.
  ReplyTemplateChooser(TfrmAnsw& dialog, TfrmUserIdea& feedbackWindow);

  int TemplateCount() const { return static_cast<int>(texts_.size()); }
  // Puts template `index` (0 the first) into the reply; nothing for one
  // that is not there.
  void InsertTemplate(int index);
  // Keeps the reply, without the greeting, as one of the operator's own
  // templates, and offers it at once; says what it did.
  void SaveReplyAsOwn();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void AddTemplate(const QString& title, bool own, const QString& text);
  vcl::TMemo& reply_;
  QComboBox* chooser_;
  zeb::TZEBClient& client_;
  std::string workerNo_;
  QString greeting_;   // what the dialog opened with when it was a greeting
  QStringList texts_;  // each template, filled
};
