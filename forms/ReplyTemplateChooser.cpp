#include "forms/ReplyTemplateChooser.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTextCursor>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>
#include <string>

#include "feedback/Reply.h"
#include "feedback/ReplyTemplate.h"
#include "forms/TypedText.h"
#include "forms/UntAnsw.h"
#include "forms/UntUserIdea.h"
#include "host/ZEBClient.h"
#include "platform/data/DataPacket.h"
#include "platform/data/Errors.h"
#include "platform/ui/DBControls.h"
#include "platform/ui/HandlerGuard.h"
#include "protocol/ListShape.h"
#include "protocol/ReplyTemplates.h"

namespace {

constexpr int kShortcutCount = 9;
constexpr int kPreviewLines = 2;
constexpr int kChooserWidth = 250;
constexpr int kTitleDialogWidth = 380;

// What an item of the list is: a template's number - 1, or one of these.
constexpr int kCategoryItem = -1;
constexpr int kSaveItem = -2;
constexpr int kItemKindRole = Qt::UserRole;

const QString kNoPreview = QStringLiteral("（在列表中移动时，这里显示将插入的内容）");

std::string Str(std::string_view text) { return std::string(text); }
QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::size_t TitleMaxChars() {
  return protocol::template_list::MaxChars(protocol::template_list::kTitle);
}

// Holds a title to the server's limit in characters, not UTF-16 units: a
// character beyond the first plane is one.
class TitleLength : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    return static_cast<std::size_t>(input.toUcs4().size()) <= TitleMaxChars() ? Acceptable
                                                                              : Invalid;
  }
};

}  // namespace

// The highlighted template's text, on as many lines as the row has room
// for, the rest cut with an ellipsis; the whole text in its tooltip.
class ReplyTemplateChooser::TemplatePreview : public QLabel {
 public:
  explicit TemplatePreview(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("lblTemplatePreview"));
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setStyleSheet(QStringLiteral("color: #505050;"));
    // Never wider than the row gives: the text is cut to the width, not the
    // row widened to the text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(fontMetrics().lineSpacing() * kPreviewLines + 2);
  }
  void Show(const QString& text) {
    full_ = text;
    setToolTip(text == kNoPreview ? QString() : text);
    Fit();
  }
  const QString& Full() const { return full_; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    Fit();
  }

 private:
  void Fit() {
    const QString text = full_.simplified();
    const int width = std::max(1, contentsRect().width());
    QStringList lines;
    QTextLayout layout(text, font());
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      if (lines.size() == kPreviewLines - 1) {
        lines << fontMetrics().elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
        break;
      }
      lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    setText(lines.join(QLatin1Char('\n')));
  }
  QString full_;
};

ReplyTemplateChooser::ReplyTemplateChooser(TfrmAnsw& dialog, TfrmUserIdea& feedbackWindow)
    : QWidget(&dialog),
      dialog_(dialog),
      reply_(*dialog.ReplyMemo()),
      chooser_(new QComboBox(this)),
      label_(new QLabel(QStringLiteral("常用回复(&T)："), &dialog)),
      preview_(new TemplatePreview(this)),
      client_(*feedbackWindow.ZEBClient),
      workerNo_(client_.GetWorkerNO()) {
  setObjectName(QStringLiteral("ReplyTemplateChooser"));
  vcl::Variant packet;
  client_.OpenByServerFlag(Str(protocol::kTemplateQueryFlag),
                           feedback::TemplateQueryParameters(workerNo_), packet,
                           protocol::kFirstRecord, protocol::kLastRecord);

  const std::string nickname =
      feedbackWindow.cdsWebFaq.FieldByName(protocol::Name(protocol::feedback_list::kNickname))
          .AsString();
  const QString greeting = QString::fromStdString(feedback::ReplyGreeting(nickname));
  if (reply_.toPlainText().startsWith(greeting)) greeting_ = greeting;

  using namespace protocol::template_list;
  const vcl::DataPacket& rows = *packet.AsPacket();
  for (std::size_t row = 0; row < rows.RowCount(); ++row) {
    const feedback::TemplateFills fills{nickname, workerNo_, rows.Text(row, kStaffName)};
    AddTemplate(Q(rows.Text(row, kTitle)), rows.Text(row, kKind) == protocol::kOwnTemplate,
                QString::fromStdString(feedback::FillTemplate(rows.Text(row, kText), fills)));
  }

  chooser_->setObjectName(QStringLiteral("cbxReplyTemplates"));
  chooser_->setFixedWidth(kChooserWidth);
  chooser_->setPlaceholderText(QStringLiteral("（选择后插入）"));
  // Long titles are cut in the list, never under the preview beside it.
  chooser_->view()->setTextElideMode(Qt::ElideRight);
  ListTemplates();
  preview_->Show(kNoPreview);

  label_->setObjectName(QStringLiteral("lblReplyTemplates"));
  label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label_->setBuddy(chooser_);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(chooser_);
  row->addWidget(preview_, 1);
  dialog.PlaceTemplateChooser(label_, this, chooser_);

  // Seen before any box of the dialog takes them (a combo box would).
  dialog.installEventFilter(this);
  for (QWidget* box : dialog.findChildren<QWidget*>()) box->installEventFilter(this);
  chooser_->view()->window()->installEventFilter(this);
  connect(chooser_, &QComboBox::highlighted, this, &ReplyTemplateChooser::Preview);
  connect(chooser_, &QComboBox::activated, this, [this](int item) {
    const int kind = chooser_->itemData(item, kItemKindRole).toInt();
    chooser_->setCurrentIndex(-1);
    vcl::RunGuarded([&] {
      if (kind == kSaveItem) {
        SaveReplyAsOwn();
      } else {
        InsertTemplate(kind);
      }
    });
    chooser_->setCurrentIndex(-1);
  });
}

// Files the template after the last one of its category, so each category
// stays together in the order its templates came.
int ReplyTemplateChooser::AddTemplate(const QString& title, bool own, const QString& text) {
  const feedback::TemplateTitle split = feedback::SplitTemplateTitle(title.toStdString());
  Template added{QString::fromStdString(split.category), QString::fromStdString(split.name), own,
                 text};
  auto at = templates_.end();
  for (auto t = templates_.begin(); t != templates_.end(); ++t) {
    if (t->category == added.category) at = t + 1;
  }
  if (added.category.isEmpty() && at == templates_.end()) {
    at = templates_.begin();
    while (at != templates_.end() && at->category.isEmpty()) ++at;
  }
  return static_cast<int>(templates_.insert(at, std::move(added)) - templates_.begin());
}

void ReplyTemplateChooser::ListTemplates() {
  chooser_->clear();
  auto* model = qobject_cast<QStandardItemModel*>(chooser_->model());
  QString category;
  for (int index = 0; index < TemplateCount(); ++index) {
    const Template& t = templates_[static_cast<std::size_t>(index)];
    if (t.category != category) {
      category = t.category;
      chooser_->addItem(category, kCategoryItem);
      QStandardItem* heading = model->item(chooser_->count() - 1);
      heading->setFlags(Qt::NoItemFlags);  // a heading is not chosen
      QFont bold = chooser_->font();
      bold.setBold(true);
      heading->setFont(bold);
      // Read as a heading, not greyed as a choice that is not there.
      heading->setForeground(chooser_->palette().brush(QPalette::Active, QPalette::WindowText));
    }
    const int number = index + 1;
    const QString indent = t.category.isEmpty() ? QString() : QStringLiteral("　");
    const QString owner = t.own ? QStringLiteral("［个人］") : QString();
    chooser_->addItem(
        number <= kShortcutCount
            ? QStringLiteral("%1%2 %3%4（Ctrl+%2）").arg(indent).arg(number).arg(owner, t.name)
            : QStringLiteral("%1%2 %3%4").arg(indent).arg(number).arg(owner, t.name),
        index);
    chooser_->setItemData(chooser_->count() - 1, t.text, Qt::ToolTipRole);
  }
  chooser_->addItem(QStringLiteral("＋ 把本次回复存为个人常用回复…"), kSaveItem);
  chooser_->setCurrentIndex(-1);
}

void ReplyTemplateChooser::Preview(int item) {
  if (item < 0) {
    preview_->Show(kNoPreview);
    return;
  }
  const int kind = chooser_->itemData(item, kItemKindRole).toInt();
  if (kind >= 0) {
    preview_->Show(templates_[static_cast<std::size_t>(kind)].text);
  } else if (kind == kSaveItem) {
    preview_->Show(QStringLiteral(
        "把回复中除问候语外的内容存为个人常用回复；标题写成“分类::标题”即归入该分类。"));
  } else {
    preview_->Show(QStringLiteral("分类：%1").arg(chooser_->itemText(item)));
  }
}

void ReplyTemplateChooser::OpenList() {
  chooser_->setFocus(Qt::ShortcutFocusReason);
  chooser_->showPopup();
}

// Keys on the closed list open it rather than put in a template at once,
// as a combo box does with arrows and letters.
bool ReplyTemplateChooser::OpensList(const QKeyEvent& key) const {
  switch (key.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return (key.modifiers() & ~(Qt::KeypadModifier | Qt::AltModifier)) == Qt::NoModifier;
    default:
      return key.modifiers() == Qt::NoModifier && !key.text().isEmpty() && key.text()[0].isPrint();
  }
}

bool ReplyTemplateChooser::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress: {
      const auto* key = static_cast<QKeyEvent*>(event);
      const int digit = key->key() - Qt::Key_0;
      // Ctrl+1 to Ctrl+9 anywhere in the dialog, whichever box has the focus.
      if (key->modifiers() == Qt::ControlModifier && digit >= 1 && digit <= kShortcutCount) {
        vcl::RunGuarded([&] { InsertTemplate(digit - 1); });
        return true;
      }
      if (watched == chooser_ && OpensList(*key)) {
        const QString typed = key->key() == Qt::Key_Space ? QString() : key->text().trimmed();
        chooser_->showPopup();
        if (!typed.isEmpty()) chooser_->view()->keyboardSearch(typed);
        return true;
      }
      break;
    }
    case QEvent::Wheel:
      // Turning the wheel over the closed list would put templates in.
      if (watched == chooser_) return true;
      break;
    case QEvent::Shortcut:
      if (watched == label_) {
        OpenList();
        return true;
      }
      break;
    case QEvent::Show:
      // The open list keeps to the box's width, clear of the preview beside
      // it; a title too long for it is cut with an ellipsis.
      if (QWidget* list = chooser_->view()->window();
          watched == list && list->width() > chooser_->width()) {
        list->resize(chooser_->width(), list->height());
      }
      break;
    case QEvent::Hide:
      if (watched == chooser_->view()->window()) preview_->Show(kNoPreview);
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

// The title of a reply kept as a template, asked with a proposal: empty
// when the operator cancels.
std::optional<QString> ReplyTemplateChooser::AskTitle(const QString& proposal) {
  vcl::TModalForm ask(&dialog_);
  ask.setObjectName(QStringLiteral("dlgTemplateTitle"));
  ask.setWindowTitle(QStringLiteral("存为个人常用回复"));
  ask.setMinimumWidth(kTitleDialogWidth);
  auto* label = new QLabel(
      QStringLiteral("标题(&N)（最多%1个字；写成“分类::标题”即归入该分类）：").arg(TitleMaxChars()),
      &ask);
  auto* title = new QLineEdit(proposal, &ask);
  title->setObjectName(QStringLiteral("edtTemplateTitle"));
  title->setValidator(new TitleLength(title));
  title->selectAll();
  label->setBuddy(title);
  auto* ok = new QPushButton(QStringLiteral("确定(&O)"), &ask);
  ok->setObjectName(QStringLiteral("btnTemplateTitleOk"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("取消(&C)"), &ask);
  cancel->setObjectName(QStringLiteral("btnTemplateTitleCancel"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(&ask);
  layout->addWidget(label);
  layout->addWidget(title);
  layout->addLayout(buttons);
  // No title, no template.
  const auto allowOk = [ok, title] { ok->setEnabled(!title->text().trimmed().isEmpty()); };
  allowOk();
  connect(title, &QLineEdit::textChanged, &ask, allowOk);
  connect(ok, &QPushButton::clicked, &ask, [&ask] { ask.SetModalResult(vcl::TModalResult::Ok); });
  connect(cancel, &QPushButton::clicked, &ask, &QDialog::reject);
  if (ask.ShowModal() != vcl::TModalResult::Ok) return std::nullopt;
  return title->text().trimmed();
}

// The reply as written, without the greeting the dialog opened with,
// becomes one of the operator's own templates, under the title they give.
void ReplyTemplateChooser::SaveReplyAsOwn() {
  QString text = reply_.toPlainText();
  if (!greeting_.isEmpty() && text.startsWith(greeting_)) text = text.mid(greeting_.size());
  text = text.trimmed();
  if (text.isEmpty()) {
    zeb::InfoDlg("回复中除问候语外没有内容，没有存为常用回复。");
    return;
  }
  std::string body;
  try {
    body = TypedText(text, protocol::kTemplateSaveValueNames[protocol::kTemplateText]);
  } catch (const vcl::EConvertError& refusal) {
    zeb::InfoDlg(refusal.what());
    return;
  }
  const std::optional<QString> asked =
      AskTitle(QString::fromStdString(feedback::ProposedTemplateTitle(body, TitleMaxChars())));
  if (!asked) return;
  std::string parameters;
  try {
    parameters = feedback::TemplateSaveParameters(
        TypedText(*asked, protocol::kTemplateSaveValueNames[protocol::kTemplateTitle]), body,
        workerNo_);
  } catch (const vcl::EConvertError& refusal) {
    zeb::InfoDlg(refusal.what());
    return;
  }
  client_.UpdateByServerFlag(Str(protocol::kTemplateSaveFlag), parameters);
  const int number = AddTemplate(*asked, true, text) + 1;
  ListTemplates();
  zeb::InfoDlg(QStringLiteral("已存为个人常用回复 %1：%2").arg(number).arg(*asked).toStdString());
}

void ReplyTemplateChooser::InsertTemplate(int index) {
  if (index < 0 || index >= TemplateCount()) return;
  QTextCursor cursor = reply_.textCursor();
  // Never inside the greeting: a template goes after it.
  if (!greeting_.isEmpty() && reply_.toPlainText().startsWith(greeting_) &&
      cursor.selectionStart() < greeting_.size()) {
    cursor.setPosition(static_cast<int>(greeting_.size()));
  }
  cursor.insertText(templates_[static_cast<std::size_t>(index)].text);
  reply_.setTextCursor(cursor);
  reply_.setFocus();
}
