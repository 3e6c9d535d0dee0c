#include "tests/workstation/ModuleHost.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "platform/ui/Handles.h"
#include "server/sqlite/SqliteStore.h"
#include "workstation/MainWindow.h"
#include "workstation/ServerSession.h"

namespace workstation_testing {

namespace {

workstation::Options InMemoryStore() {
  workstation::Options options;
  options.databasePath = QStringLiteral(":memory:");
  return options;
}

}  // namespace

ModuleHost::ModuleHost() : host(InMemoryStore(), QStringLiteral(USERIDEA_MODULE)) {
  host.App().SetErrorDisplay([this](const std::string& message) { errors.push_back(message); });
  host.App().SetMessageDisplay([this](const std::string& message) { messages.push_back(message); });
  host.Session().SetAnswerer([this](workstation::OperatorDialog kind, const QString& message) {
    if (kind == workstation::OperatorDialog::Notice) {
      notices.push_back(message);
      return true;
    }
    // Recorded before the script is consulted, so an unexpected question is still in the list.
    questions.push_back(message);
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected question: " << message.toStdString();
      return false;
    }
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  });
  host.Window().resize(1280, 800);
  host.Window().show();
}

QWidget* ModuleHost::OpenFeedbackWindow() {
  const workstation::ShowResult opened = host.Window().OpenUserIdea();
  EXPECT_TRUE(opened.Ok()) << opened.error.toStdString();
  QApplication::processEvents();
  QWidget* form = vcl::FindControl(opened.window);
  // This does not stop the test: a null form is still returned to the caller.
  EXPECT_NE(form, nullptr) << "no live window has handle " << opened.window;
  return form;
}

std::vector<Row> ModuleHost::StoreRows(const char* sql,
                                       std::initializer_list<std::string> parameters) {
  std::vector<Row> rows;
  host.OnStore([&](server::Store& store) {
    rows = workstation_testing::StoreRows(dynamic_cast<server::SqliteStore&>(store).Handle(), sql,
                                          parameters);
  });
  return rows;
}

std::vector<Row> ModuleHost::EntryIds(const std::string& callerNo, const std::string& question) {
  std::vector<Row> rows;
  host.OnStore([&](server::Store& store) {
    rows = workstation_testing::EntryIds(dynamic_cast<server::SqliteStore&>(store).Handle(),
                                         callerNo, question);
  });
  return rows;
}

}  // namespace workstation_testing
