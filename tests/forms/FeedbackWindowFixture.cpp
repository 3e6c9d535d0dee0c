/*
 * Connects a feedback window to a recording test host and gives tests ways to read both. The host
 * answers list queries from entries and removes deleted ones from it, so a reload after a delete
 * shows the shorter list. Tests change entries before Open or before a new query, act on the
 * window, then compare the request log with what is shown.
 */
#include "tests/forms/FeedbackWindowFixture.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <algorithm>

#include "forms/ModuleReferences.h"
#include "platform/data/TextRules.h"
#include "platform/ui/DBControls.h"
#include "protocol/ListShape.h"

using namespace protocol::feedback_list;
using protocol::Name;

using useridea::frmUserIdea;

FeedbackWindowTest::FeedbackWindowTest() : entries(testing_host::SampleEntries(3)) {
  vcl::FormatSettings().ShortDateFormat = "yyyy-MM-dd";
  host.session.AnswerOpen("USER_IDEA_CITY_QUERY",
                          vcl::Variant(testing_host::RegionPacket(testing_host::SampleRegions())));
  // Answered by a function, so the packet is built from entries as they stand at the time of the
  // query.
  host.session.AnswerOpen("USER_IDEA_QUERY", [this](const std::string&) {
    return vcl::Variant(testing_host::FeedbackPacket(entries));
  });
  host.session.onUpdate = [this](const std::string& flag, const std::string& parameters) {
    if (flag != "USER_IDEA_DELETE") {
      return;
    }
    // The ids are numbers while the request carries text, so they are compared as text.
    std::erase_if(
        entries, [&](const testing_host::Entry& e) { return vcl::FloatToStr(e.id) == parameters; });
  };
}

FeedbackWindowTest::~FeedbackWindowTest() {
  // Runs before the members are destroyed, so the window goes while the host still exists.
  // Deleting null is harmless if no window was opened.
  delete frmUserIdea;
  frmUserIdea = nullptr;
}

TfrmUserIdea& FeedbackWindowTest::Open() {
  window = vcl::CreateMdiChild<TfrmUserIdea>(host.mainWindow.get());
  frmUserIdea = window;
  return *window;
}

std::vector<std::string> FeedbackWindowTest::ParametersOf(const std::string& flag) const {
  std::vector<std::string> found;
  for (const auto& r : host.session.requests) {
    if (r.flag == flag) {
      found.push_back(r.parameters);
    }
  }
  return found;
}

std::string FeedbackWindowTest::CurrentId() const {
  return window->cdsWebFaq.FieldByName(Name(kId)).AsString();
}

std::string FeedbackWindowTest::Shown(QWidget* box) const {
  if (auto* line = qobject_cast<QLineEdit*>(box)) {
    return line->text().toStdString();
  }
  if (auto* memo = qobject_cast<QPlainTextEdit*>(box)) {
    return memo->toPlainText().toStdString();
  }
  if (auto* lookup = qobject_cast<vcl::TDBLookupComboBox*>(box)) {
    return lookup->DisplayText().toStdString();
  }
  ADD_FAILURE() << "no text box: " << box->objectName().toStdString();
  return {};
}

std::vector<QWidget*> FeedbackWindowTest::FocusOrder(const std::vector<QWidget*>& expected) {
  std::vector<QWidget*> seen;
  QWidget* at = expected.front();
  // The focus chain is a ring, so the step limit ends the walk when an expected widget is not on
  // it; the result is then shorter than expected. The list must not be empty, since the walk
  // starts at its front.
  for (int steps = 0; steps < 500 && seen.size() < expected.size(); ++steps) {
    if (std::find(expected.begin(), expected.end(), at) != expected.end() &&
        std::find(seen.begin(), seen.end(), at) == seen.end()) {
      seen.push_back(at);
    }
    at = at->nextInFocusChain();
  }
  return seen;
}
