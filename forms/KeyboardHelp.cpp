/*
 * Lists the keyboard shortcuts of the feedback window and its reply dialog in a modal table.
 * Install puts the opening keys on a window; pressing one runs Show, which takes its rows from
 * Sections and so from ListKeys and ReplyKeys. Alt+ letters and the Tab order are read from the
 * widgets, so they follow the forms by themselves. Most other keys are written out by hand here
 * and have to be kept in step with the code that handles them.
 */
#include "forms/KeyboardHelp.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <map>

#include "forms/ListFind.h"
#include "forms/UndoDelete.h"
#include "forms/UntUserIdea.h"
#include "forms/ui_UntAnsw.h"
#include "host/ZEBClient.h"
#include "platform/ui/HandlerGuard.h"
#include "protocol/Offers.h"

namespace useridea {

namespace {

QString Native(const QKeySequence& key) { return key.toString(QKeySequence::NativeText); }

// A label's or button's text without its letter mark and colon.
QString Plain(QString text) {
  // Takes out a whole "(&F)" or a lone "&", so that "查找(&F):" becomes "查找:" and the next step
  // leaves "查找".
  text.remove(QRegularExpression(QStringLiteral("\\(&.\\)|&")));
  return text.remove(QRegularExpression(QStringLiteral("[：:]$")));
}

// The Alt+ letters of `window`'s buttons and labelled boxes.
std::vector<KeyboardHelp::Key> Letters(const QWidget& window) {
  std::vector<KeyboardHelp::Key> keys;
  auto add = [&](const QString& text, QString what) {
    // A text without a letter mark gives an empty sequence and so adds no row.
    const QKeySequence letter = QKeySequence::mnemonic(text);
    if (!letter.isEmpty()) keys.push_back({Native(letter), std::move(what)});
  };
  for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    // isVisibleTo asks whether the button would show if the window did. Plain isVisible would drop
    // every button of the reply dialog's bare copy, which is never shown.
    if (button->isVisibleTo(&window)) add(button->text(), Plain(button->text()));
  }
  for (const QLabel* label : window.findChildren<QLabel*>()) {
    // A label's letter moves the focus to its buddy; without a buddy there is nowhere to go and no
    // key to list.
    if (label->buddy() != nullptr && label->isVisibleTo(&window)) {
      add(label->text(), QStringLiteral("到“%1”").arg(Plain(label->text())));
    }
  }
  return keys;
}

// The boxes and buttons Tab goes through from `first`, by their labels.
QString TabOrder(QWidget& first) {
  // Boxes have no caption of their own, so they go by the label whose buddy they are; buttons go
  // by their own text.
  std::map<const QWidget*, QString> names;
  for (const QLabel* label : first.window()->findChildren<QLabel*>()) {
    if (label->buddy() != nullptr) names[label->buddy()] = Plain(label->text());
  }
  for (const QAbstractButton* button : first.window()->findChildren<QAbstractButton*>()) {
    names[button] = Plain(button->text());
  }
  QStringList order;
  QWidget* at = &first;
  // The focus chain is a ring through all of the window's widgets, so the walk ends when it is
  // back at `first`. Widgets without a name, or that Tab does not stop at, are passed over. The
  // limit of 40 names also bounds the text.
  do {
    if (const auto name = names.find(at); name != names.end() && (at->focusPolicy() & Qt::TabFocus))
      order << name->second;
    at = at->nextInFocusChain();
  } while (at != &first && order.size() < 40);
  return order.join(QStringLiteral(" → "));
}

QString OpenKeysText() {
  QStringList keys;
  for (const QKeySequence& key : KeyboardHelp::OpenKeys()) keys << Native(key);
  return keys.join(QStringLiteral(" 或 "));
}

KeyboardHelp::Section ListKeys(const TfrmUserIdea& form) {
  // Rows that depend on the host are added only for what it offers, so the help names no key that
  // would do nothing there.
  const protocol::Offers offers = form.ZEBClient->Offers();
  KeyboardHelp::Section list{QStringLiteral("用户心语列表"), {}};
  auto add = [&list](QString keys, QString what) {
    list.keys.push_back({std::move(keys), std::move(what)});
  };
  add(QStringLiteral("Tab / Shift+Tab"),
      QStringLiteral("依次经过查询条件、按钮、详情和列表；列表中 Tab 移到下一格"));
  add(QStringLiteral("Enter"),
      QStringLiteral("查询（在手机号码、日期、工号、归属地市或“未回复”上）"));
  // Read from the live window: a button hidden at the moment is left out.
  for (KeyboardHelp::Key& letter : Letters(form)) list.keys.push_back(std::move(letter));
  add(QStringLiteral("F4 / Alt+↓"), QStringLiteral("日期框中：打开日历"));
  add(QStringLiteral("Enter / 双击"), QStringLiteral("列表中：回复当前留言"));
  add(QStringLiteral("↑ ↓ PgUp PgDn"), QStringLiteral("列表中：换一条留言"));
  add(QStringLiteral("← →"), QStringLiteral("列表中：换一列"));
  add(Native(ListFind::SortKey()),
      QStringLiteral("列表中：按当前列排序，再按一次倒序（单击列标题也可）"));
  add(Native(QKeySequence::Find), QStringLiteral("查找：在已列出的留言中按文字筛选"));
  add(QStringLiteral("↓ / Enter"), QStringLiteral("查找框中：到列表"));
  add(QStringLiteral("Esc"), QStringLiteral("查找框或列表中：关闭查找，回到全部留言"));
  add(QStringLiteral("菜单键"), QStringLiteral("列表中：右键菜单，按菜单项括号中的字母执行"));
  if (form.undoDelete != nullptr) {
    add(QStringLiteral("%1 / %2").arg(Native(UndoDeleteBar::OwnKey()),
                                      Native(QKeySequence(QKeySequence::Undo))),
        QStringLiteral("撤销刚才的删除（%1 在文字框外）")
            .arg(Native(QKeySequence(QKeySequence::Undo))));
  }
  // The action is looked up by its object name; if that is renamed, this row drops out without an
  // error.
  if (const auto* history = form.findChild<QAction*>(QStringLiteral("pmiReplyHistory"))) {
    add(Native(history->shortcut()), QStringLiteral("该号码的回复记录"));
  }
  // The same offer under which LiveList creates its F5 shortcut; the two conditions have to stay
  // alike.
  if (protocol::Offered(offers, protocol::kOfferStoreChanges)) {
    add(QStringLiteral("F5"), QStringLiteral("载入新留言，当前留言不变"));
  }
  add(OpenKeysText(), QStringLiteral("本键盘帮助"));
  return list;
}

KeyboardHelp::Section ReplyKeys(const TfrmUserIdea& form) {
  const protocol::Offers offers = form.ZEBClient->Offers();
  KeyboardHelp::Section reply{QStringLiteral("回复窗口"), {}};
  auto add = [&reply](QString keys, QString what) {
    reply.keys.push_back({std::move(keys), std::move(what)});
  };
  // The dialog as its resource describes it, built bare: nothing bound,
  // nothing asked of the host.
  QDialog bare;
  // `shape` only points at the widgets; `bare` owns them and deletes them on return, so all texts
  // are taken from them before that.
  Ui::TfrmAnsw shape;
  shape.setupUi(&bare);
  // The walk starts at the reply box because that is where the dialog's focus is when it opens.
  add(QStringLiteral("Tab / Shift+Tab"),
      QStringLiteral("打开时在回复框；Tab 依次：") + TabOrder(*shape.teDbMemAnsw));
  add(QStringLiteral("Enter"), QStringLiteral("回复框中换行；在按钮上按下该按钮"));
  for (KeyboardHelp::Key& letter : Letters(bare)) reply.keys.push_back(std::move(letter));
  add(QStringLiteral("Esc"), protocol::Offered(offers, protocol::kOfferDiscardQuestion)
                                 ? QStringLiteral("取消；回复已修改时先询问是否放弃")
                                 : QStringLiteral("取消"));
  add(QStringLiteral("F4 / Alt+↓"), QStringLiteral("发布区域：打开列表"));
  // The template keys are written out by hand and depend on this offer alone.
  if (protocol::Offered(offers, protocol::kOfferReplyTemplates)) {
    add(QStringLiteral("Alt+T"),
        QStringLiteral("常用回复：打开列表，Enter 插入选中的一条（Tab 在发布区域之后）"));
    add(QStringLiteral("↑ ↓ / 打字"), QStringLiteral("常用回复框中：打开列表，按标题找"));
    add(QStringLiteral("Ctrl+1 … Ctrl+9"), QStringLiteral("任何框中：插入第 1 至 9 条常用回复"));
  }
  add(OpenKeysText(), QStringLiteral("本键盘帮助"));
  return reply;
}

}  // namespace

QList<QKeySequence> KeyboardHelp::OpenKeys() {
  // Both Install and the help's own rows read this list, so a key added here is bound and listed
  // at once.
  return {QKeySequence(Qt::Key_F1), QKeySequence(Qt::CTRL | Qt::Key_Slash)};
}

// Each shortcut belongs to `window` and goes with it. The handler holds `window` and `form` by
// reference, so `form` has to live as long as `window` can still receive keys.
void KeyboardHelp::Install(QWidget& window, TfrmUserIdea& form, From from) {
  for (const QKeySequence& key : OpenKeys()) {
    auto* shortcut = new QShortcut(key, &window);
    shortcut->setObjectName(QStringLiteral("keyboardHelpShortcut"));
    // Works wherever the focus is inside the window, but not in dialogs above it. The feedback
    // window and its reply dialog can therefore each have F1 without the two becoming ambiguous.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, &window, [&window, &form, from] {
      vcl::RunGuarded([&] { Show(window, form, from); });
    });
  }
}

// Both sections are always built; `from` only decides which comes first.
std::vector<KeyboardHelp::Section> KeyboardHelp::Sections(const TfrmUserIdea& form, From from) {
  if (from == From::Reply) return {ReplyKeys(form), ListKeys(form)};
  return {ListKeys(form), ReplyKeys(form)};
}

void KeyboardHelp::Show(QWidget& parent, const TfrmUserIdea& form, From from) {
  // Lives on the stack for as long as exec runs, and takes the table, buttons and layout with it
  // as its children.
  QDialog dialog(&parent);
  dialog.setObjectName(QStringLiteral("dlgKeyboardHelp"));
  dialog.setWindowTitle(QStringLiteral("键盘快捷键"));
  auto* table = new QTreeWidget(&dialog);
  table->setObjectName(QStringLiteral("keyboardHelpKeys"));
  table->setColumnCount(2);
  table->setHeaderLabels({QStringLiteral("按键"), QStringLiteral("作用")});
  table->setRootIsDecorated(false);
  table->setItemsExpandable(false);
  table->setWordWrap(true);
  table->setSelectionMode(QAbstractItemView::NoSelection);
  for (const Section& section : Sections(form, from)) {
    auto* title = new QTreeWidgetItem(table, {section.title});
    // Takes effect only on an item that is already in a tree, which the constructor above has seen
    // to.
    title->setFirstColumnSpanned(true);
    QFont bold = table->font();
    bold.setBold(true);
    title->setFont(0, bold);
    for (const Key& key : section.keys) new QTreeWidgetItem(title, {key.keys, key.what});
  }
  // Has to follow the filling of the table: the sections cannot be opened by hand, so one left
  // closed would hide its keys for good.
  table->expandAll();
  table->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  table->header()->setStretchLastSection(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
  buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
  // A Close button has the reject role, so a click on it arrives as `rejected`, not `accepted`.
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(table);
  layout->addWidget(buttons);
  // Wide enough for the longest line, within the screen it opens on.
  const QFontMetrics metrics(table->font());
  dialog.resize(metrics.horizontalAdvance(QLatin1Char('M')) * 64, metrics.height() * 30);
  // With the focus in the table, the arrow and page keys scroll it at once.
  table->setFocus();
  dialog.exec();
}

}  // namespace useridea
