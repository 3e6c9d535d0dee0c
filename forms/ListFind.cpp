/*
 * Adds a find box and column sorting to the feedback window's loaded list. The constructor
 * rebuilds the caption row and connects the keys; from then on each change of the box's text runs
 * Find, which filters the data set and marks the text in the grid and both memos. `found_` holds
 * the text in force and is what the next search is compared with. One event filter serves both the
 * box and the grid.
 */
#include "forms/ListFind.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <algorithm>

#include "forms/UntUserIdea.h"
#include "platform/data/TextFind.h"
#include "platform/ui/DBControls.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/HandlerGuard.h"
#include "protocol/ListShape.h"

namespace useridea {

// This object and its three widgets are children of the form, which deletes them; nothing here
// frees them.
ListFind::ListFind(TfrmUserIdea& form)
    : QObject(&form),
      form_(form),
      label_(new QLabel(QStringLiteral("查找(&F):"), &form)),
      box_(new QLineEdit(&form)),
      count_(new QLabel(&form)) {
  label_->setObjectName("lblFind");
  box_->setObjectName("teEdtFind");
  count_->setObjectName("lblFindCount");
  label_->setBuddy(box_);
  box_->setPlaceholderText(QStringLiteral("留言、回复、呢称或号码"));
  box_->setClearButtonEnabled(true);
  box_->setMaximumWidth(260);
  box_->installEventFilter(this);
  // The caption row holds the find box on its left, hidden until asked for.
  QBoxLayout* panel = form.GridPanelLayout();
  QLabel* caption = form.RecordCountLabel();
  auto* row = new QHBoxLayout;
  row->setSpacing(4);
  // Taken before the caption is removed, so that the new row lands in the caption's old place.
  const int at = panel->indexOf(caption);
  panel->removeWidget(caption);
  row->addWidget(label_);
  row->addWidget(box_);
  row->addWidget(count_);
  row->addStretch(1);
  row->addWidget(caption);
  panel->insertLayout(at, row);
  for (QWidget* widget : {static_cast<QWidget*>(label_), static_cast<QWidget*>(box_),
                          static_cast<QWidget*>(count_)}) {
    widget->hide();
  }

  auto* shortcut = new QShortcut(QKeySequence::Find, &form);
  shortcut->setContext(Qt::WidgetWithChildrenShortcut);
  connect(shortcut, &QShortcut::activated, this, &ListFind::Open);
  connect(box_, &QLineEdit::textChanged, this,
          [this](const QString& text) { vcl::RunGuarded([&] { Find(text); }); });
  // A newly loaded list changes the number of matches although the text stays the same.
  connect(form.dsWebFeq, &vcl::TDataSource::dataSetChanged, this, &ListFind::ShowCount);
  vcl::TDBGrid* grid = form.FeedbackGrid();
  grid->SetTitleClickSorts(true);
  grid->SetSortCollation(QLocale(QLocale::Chinese, QLocale::China));
  grid->installEventFilter(this);
  auto* sort = new QShortcut(SortKey(), grid);
  // Fires only while the grid itself has the focus, since the key acts on the grid's current
  // column.
  sort->setContext(Qt::WidgetShortcut);
  connect(sort, &QShortcut::activated, this, [grid] {
    // Without a current cell the column is -1; the first column is taken then.
    vcl::RunGuarded([grid] { grid->SortByColumn(std::max(grid->currentIndex().column(), 0)); });
  });
}

QKeySequence ListFind::SortKey() { return {Qt::CTRL | Qt::SHIFT | Qt::Key_S}; }

void ListFind::Open() {
  label_->show();
  box_->show();
  count_->show();
  ShowCount();
  box_->setFocus(Qt::ShortcutFocusReason);
  box_->selectAll();
}

void ListFind::Close() {
  // Clearing a filled box emits textChanged, which runs Find with an empty text and so lifts the
  // filter and the marks. An already empty box emits nothing, and there is nothing to lift.
  box_->clear();  // the whole list again, at the same entry
  label_->hide();
  box_->hide();
  count_->hide();
  form_.FeedbackGrid()->setFocus(Qt::OtherFocusReason);
}

void ListFind::Find(const QString& text) {
  namespace list = protocol::feedback_list;
  vcl::TClientDataSet& entries = form_.cdsWebFaq;
  // Typed on from the text in force: only the entries shown can still hold it.
  const bool narrows =
      !found_.isEmpty() && text.contains(found_, Qt::CaseInsensitive) &&
      vcl::TTextFinder(text.toStdString()).Extends(vcl::TTextFinder(found_.toStdString()));
  std::vector<std::size_t> fields;
  // The short texts first: a row whose number or name holds the text is
  // found before its long message is read.
  for (const list::Column column : {list::kCallerNo, list::kNickname, list::kAnsw, list::kQues}) {
    fields.push_back(entries.FieldByName(protocol::Name(column)).Index());
  }
  // Replaced only after `narrows` has been worked out from the old text, and before the filter is
  // set, as ShowCount reads it whenever the data set reports a change.
  found_ = text;
  form_.FeedbackGrid()->SetMarkedText(text);
  form_.QuestionMemo()->SetMarkedText(text);
  form_.ReplyMemo()->SetMarkedText(text);
  entries.SetFilter(vcl::ContainsFilter(std::move(fields), text.toStdString()), narrows);
  ShowCount();
}

void ListFind::ShowCount() {
  count_->setText(found_.isEmpty() ? QString()
                                   : QStringLiteral("找到%1条").arg(form_.cdsWebFaq.RecordCount()));
}

bool ListFind::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  const bool escape = key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
  // Escape in the list closes the find box as it does in the box.
  if (escape && (watched == box_ || !box_->isHidden())) {
    Close();
    return true;
  }
  // The keypad's Enter and arrows carry the keypad modifier, which is masked out below so that
  // they count as plain keys.
  if (watched == box_) {
    // Down or Enter goes on to the entries found.
    if ((key->key() == Qt::Key_Down || key->key() == Qt::Key_Return ||
         key->key() == Qt::Key_Enter) &&
        (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      form_.FeedbackGrid()->setFocus(Qt::OtherFocusReason);
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace useridea
