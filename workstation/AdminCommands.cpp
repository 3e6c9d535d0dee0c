/*
 * Carries out an administrator's command on a store and turns the result into Chinese text for the
 * terminal. RunAdminCommand picks one function by the command's kind; that function opens its own
 * administration object on the target, makes its calls and drops the object when it returns, so
 * nothing is shared between commands. Texts cross from QString to UTF-8 std::string on the way to
 * the server classes and back again for the report. Failures travel as exceptions up to
 * RunAdminCommand, which makes them a failed outcome, so a function that returns normally has its
 * text reported as success.
 */
#include "workstation/AdminCommands.h"

#include <QStringList>
#include <cstdio>
#include <exception>
#include <memory>

#include "server/ReplyTemplates.h"
#include "server/demo/DemoData.h"
#include "server/store/OpenStore.h"

namespace workstation {

namespace {

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

// Fixed width with leading zeros, such as "2024-03-05 09:07:00": 19 characters and the terminator,
// which fit the 32 of the buffer for four-digit years.
QString Moment(vcl::TDateTime at) {
  const vcl::TDateTime::Parts p = at.Decode();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                p.minute, p.second);
  return QString::fromLatin1(text);
}

// A message on one line of the listing.
QString OneLine(const std::optional<std::string>& text) {
  // An absent text and an empty one both give an empty column.
  QString line = FromUtf8(text.value_or(std::string()));
  // Each character is replaced on its own, so a "\r\n" pair becomes two spaces.
  line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  return line;
}

// Prepares the store, then seeds it if asked, then adds the operators, gathering one line of
// report for each step in `done`.
QString InitStore(const AdminCommand& command, vcl::TDateTime today) {
  const std::string target = command.target.toStdString();
  // The store's own rules for its operators, checked before anything changes.
  const server::StoreKind& kind = server::KindOf(target);
  kind.RequireOperatorsFit(command.operators);

  // The demo data is switched off here even when the command asks for it: it is seeded below,
  // where HasEntries can be asked first and the report can say which way it went.
  const std::unique_ptr<server::StoreAdministration> admin =
      server::InitializeStore(target, {.demoData = false, .today = today});
  QStringList done{QStringLiteral("用户心语库已就绪：库结构、权限和版本均已建立。")};
  if (command.demoData) {
    // Running the command again on a store that has entries leaves them alone and still goes on to
    // the operators.
    if (admin->HasEntries()) {
      done << QStringLiteral("库中已有留言，未导入演示数据。");
    } else {
      admin->Seed(server::DemoSeedData(today));
      done << FromUtf8(kind.DemoDataSeeded());
    }
  }
  // The first operator that fails ends the loop: those after it are not tried, and the lines
  // gathered so far are not reported, as the exception replaces them.
  for (const server::SeedData::Operator& op : command.operators) {
    try {
      admin->AddOperator(op);
    } catch (const std::exception& error) {
      // Wrapped anew so that the message names the staff number, since several operators may be
      // given in one command.
      throw server::StoreError(QStringLiteral("添加操作员 %1 失败：%2")
                                   .arg(FromUtf8(op.staffno), FromUtf8(error.what()))
                                   .toStdString());
    }
    // An empty login means the operator has no database role to report. Both values go into one
    // arg call, so a "%2" inside the first would not be taken for a placeholder.
    done << (op.login.empty() ? QStringLiteral("已添加操作员：工号 %1。").arg(FromUtf8(op.staffno))
                              : QStringLiteral("已添加操作员：工号 %1，数据库角色“%2”。")
                                    .arg(FromUtf8(op.staffno), FromUtf8(op.login)));
  }
  return done.join(QLatin1Char('\n'));
}

QString RestoreEntry(const AdminCommand& command) {
  const auto admin = server::OpenAdministration(command.target.toStdString());
  // Any result of Restore is not looked at: the success text follows unless it throws.
  admin->Restore(command.entryId);
  return QStringLiteral("已从已删除的留言中恢复编号 %1 的留言。").arg(command.entryId);
}

// The archive's entries, tab-separated under a heading line.
QStringList ArchiveLines(const std::vector<server::ArchivedEntry>& archive) {
  // The heading's six columns must stay in the order of the fields joined below.
  QStringList lines{QStringLiteral("编号\t手机号码\t删除工号\t删除时间\t留言\t回复")};
  for (const server::ArchivedEntry& entry : archive) {
    lines << QStringList{QString::number(entry.id), FromUtf8(entry.callerno),
                         FromUtf8(entry.deletedBy), Moment(entry.deletedAt),
                         OneLine(entry.ques),       OneLine(entry.answ)}
                 .join(QLatin1Char('\t'));
  }
  return lines;
}

QString ListDeleted(const AdminCommand& command) {
  const auto admin = server::OpenAdministration(command.target.toStdString());
  const std::vector<server::ArchivedEntry> archive = admin->Archive();
  if (archive.empty()) return QStringLiteral("没有已删除的留言。");
  return ArchiveLines(archive).join(QLatin1Char('\n'));
}

QString RestoreDeleted(const AdminCommand& command) {
  const auto admin = server::OpenAdministration(command.target.toStdString());
  // A dry run and a real one take the same path and differ only in the flag passed on, so both
  // list the entries that RestoreDeleted returns.
  const std::vector<server::ArchivedEntry> entries =
      admin->RestoreDeleted(command.deleted, command.dryRun);
  if (entries.empty()) return QStringLiteral("没有符合条件的已删除留言，未作任何改动。");
  QStringList lines = ArchiveLines(entries);
  // The parentheses let arg fill in whichever sentence was chosen. With three entries the report
  // has five lines: the heading, the entries and this count.
  lines << (command.dryRun ? QStringLiteral("试运行：以上 %1 条留言将被恢复，未作任何改动。")
                           : QStringLiteral("已恢复以上 %1 条留言。"))
               .arg(entries.size());
  return lines.join(QLatin1Char('\n'));
}

// Joins the ids with commas, 3 and 7 giving "3,7"; no ids give an empty column.
QString Ids(const std::vector<std::int64_t>& ids) {
  QStringList list;
  for (const std::int64_t id : ids) list << QString::number(id);
  return list.join(QLatin1Char(','));
}

// Describes a session by its role, preceded by the worker number when one is known.
QString Session(const server::LockHolder& holder) {
  return holder.workerNo.empty() ? QStringLiteral("角色 %1").arg(FromUtf8(holder.role))
                                 : QStringLiteral("工号 %1，角色 %2")
                                       .arg(FromUtf8(holder.workerNo), FromUtf8(holder.role));
}

QString ListLocks(const AdminCommand& command) {
  const auto admin = server::OpenAdministration(command.target.toStdString());
  const std::vector<server::LockHolder> holders = admin->LockHolders();
  if (holders.empty()) return QStringLiteral("没有会话占用用户心语库的表。");
  QStringList lines{
      QStringLiteral("进程\t角色\t工号\t事务开始时间\t状态\t占用的表（锁）\t锁定的留言")};
  // Stands in for a start time or state that the holder lacks, so that the column does not look
  // merely blank.
  const QString hidden = QStringLiteral("（无权查看）");
  for (const server::LockHolder& holder : holders) {
    lines << QStringList{QString::number(holder.pid),
                         FromUtf8(holder.role),
                         FromUtf8(holder.workerNo),
                         holder.since ? Moment(*holder.since) : hidden,
                         holder.state.empty() ? hidden : FromUtf8(holder.state),
                         FromUtf8(holder.holds),
                         Ids(holder.entries)}
                 .join(QLatin1Char('\t'));
  }
  return lines.join(QLatin1Char('\n'));
}

// A template's title and text as the server takes them from an operator.
void RequireTemplate(const AdminCommand& command) {
  server::RequireTemplate(command.title.toStdString(), command.text.toStdString());
}

// The title and text are checked before the store is opened, so a refused template never reaches
// it.
QString AddTemplate(const AdminCommand& command) {
  RequireTemplate(command);
  const auto admin = server::OpenAdministration(command.target.toStdString());
  const std::int64_t id =
      admin->AddSharedTemplate(command.title.toStdString(), command.text.toStdString());
  // The title is filled in last, so a "%1" typed in it stays as it is.
  return QStringLiteral("已添加共用常用回复 %1：%2。").arg(id).arg(command.title);
}

QString ListTemplates(const AdminCommand& command) {
  const auto admin = server::OpenAdministration(command.target.toStdString());
  const std::vector<server::ReplyTemplate> templates = admin->SharedTemplates();
  if (templates.empty()) return QStringLiteral("没有共用常用回复。");
  QStringList lines{QStringLiteral("编号\t标题\t内容")};
  for (const server::ReplyTemplate& t : templates) {
    lines << QStringList{QString::number(t.id), FromUtf8(t.title), OneLine(t.text)}.join(
        QLatin1Char('\t'));
  }
  return lines.join(QLatin1Char('\n'));
}

QString EndSession(const AdminCommand& command) {
  const auto admin = server::OpenAdministration(command.target.toStdString());
  // The report is built from the holder EndSession returns, not from the command, which carries
  // only the process number.
  const server::LockHolder ended = admin->EndSession(command.pid);
  return QStringLiteral("已结束进程 %1 的数据库会话（%2），它未提交的改动已撤销。")
      .arg(QString::number(ended.pid), Session(ended));
}

QString ChangeTemplate(const AdminCommand& command) {
  RequireTemplate(command);
  const auto admin = server::OpenAdministration(command.target.toStdString());
  // A false result means that no shared template has this id; it is thrown so that the command
  // ends as failed instead of reporting a change.
  if (!admin->ChangeSharedTemplate(command.templateId, command.title.toStdString(),
                                   command.text.toStdString())) {
    throw server::StoreError(QStringLiteral("没有编号为 %1 的共用常用回复，未修改")
                                 .arg(command.templateId)
                                 .toStdString());
  }
  return QStringLiteral("已修改共用常用回复 %1：%2。").arg(command.templateId).arg(command.title);
}

QString RemoveTemplate(const AdminCommand& command) {
  const auto admin = server::OpenAdministration(command.target.toStdString());
  // As with a change, an unknown id is an error here, so removing the same template twice fails
  // the second time.
  if (!admin->RemoveSharedTemplate(command.templateId)) {
    throw server::StoreError(QStringLiteral("没有编号为 %1 的共用常用回复，未删除")
                                 .arg(command.templateId)
                                 .toStdString());
  }
  return QStringLiteral("已删除共用常用回复 %1。").arg(command.templateId);
}

}  // namespace

// Exceptions derived from std::exception end here as a failed outcome with their message; a caller
// checks `ok` rather than catching them. A new kind needs its own case in the switch, which has no
// default.
AdminOutcome RunAdminCommand(const AdminCommand& command, vcl::TDateTime today) {
  try {
    switch (command.kind) {
      case AdminCommand::Kind::InitStore:
        return {true, InitStore(command, today)};
      case AdminCommand::Kind::RestoreEntry:
        return {true, RestoreEntry(command)};
      case AdminCommand::Kind::ListDeleted:
        return {true, ListDeleted(command)};
      case AdminCommand::Kind::RestoreDeleted:
        return {true, RestoreDeleted(command)};
      case AdminCommand::Kind::ListLocks:
        return {true, ListLocks(command)};
      case AdminCommand::Kind::EndSession:
        return {true, EndSession(command)};
      case AdminCommand::Kind::AddTemplate:
        return {true, AddTemplate(command)};
      case AdminCommand::Kind::ListTemplates:
        return {true, ListTemplates(command)};
      case AdminCommand::Kind::ChangeTemplate:
        return {true, ChangeTemplate(command)};
      case AdminCommand::Kind::RemoveTemplate:
        return {true, RemoveTemplate(command)};
    }
  } catch (const server::StoreError& error) {
    // The administrator gets the store engine's own words too: they are
    // what a database administrator looks up.
    if (error.Detail().empty()) return {false, FromUtf8(error.what())};
    // The engine's words follow the message on a line of their own.
    return {false,
            FromUtf8(error.what()) + QStringLiteral("\n详细信息：") + FromUtf8(error.Detail())};
  } catch (const std::exception& error) {
    return {false, FromUtf8(error.what())};
  }
  // Reached only when `kind` matches none of the cases.
  return {false, QStringLiteral("未知的管理命令")};
}

}  // namespace workstation
