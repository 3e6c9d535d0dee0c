#pragma once

#include <QObject>
#include <QString>
#include <optional>
#include <string>

class QAction;
class QDialog;
class TfrmUserIdea;

namespace useridea {

// The subscriber beside the message, where the host offers it
// (protocol/Offers.h): 用户资料 fills the host's customer view with the
// subscriber's profile and other messages, newest first, each one pick away
// from its entry in the list; the reply dialog counts the number's earlier
// messages; Ctrl+H (回复记录) shows every reply of the current entry, each
// with its region's name, the one under the cursor in full below them. With
// nothing offered it adds nothing to the window and sends nothing.
class SubscriberHistory : public QObject {
  Q_OBJECT
 public:
  explicit SubscriberHistory(TfrmUserIdea& form);
  ~SubscriberHistory() override;

  // The one of the window, or null.
  static SubscriberHistory* Of(const TfrmUserIdea& form);

  bool OffersMessages() const { return offersMessages_; }
  bool OffersReplyHistory() const { return offersReplies_; }

  // After the base hand-off of 用户资料: the profile and the other messages
  // in the customer view. Nothing unless offered.
  void ShowSubscriber();
  // How many messages the current entry's number left before it; none
  // unless offered.
  std::optional<int> EarlierMessageCount();
  // Every reply of the current entry, oldest first, in a window of its own.
  void ShowReplyHistory();

 private:
  void Choose(const std::string& field);
  QString RegionName(const std::string& cityId) const;
  QDialog* NewHistoryWindow();
  void ShowReplyText(int row);

  TfrmUserIdea& form_;
  bool offersMessages_;
  bool offersReplies_;
  bool listening_ = false;
  QAction* historyAction_ = nullptr;
  QDialog* historyWindow_ = nullptr;
};

}  // namespace useridea
