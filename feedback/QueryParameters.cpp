/*
 * Turns the filter panel's state into the query's joined text. Phone, staff number and region each
 * travel as a value with a switch beside it, and the switch is worked out here from the cleaned
 * value, so the two cannot disagree.
 */
#include "feedback/QueryParameters.h"

#include "feedback/ParameterText.h"
#include "platform/data/TextRules.h"
#include "protocol/RequestProtocol.h"

namespace feedback {

namespace {
const char* FlagOf(bool set) { return set ? "1" : "0"; }
}  // namespace

std::string CityCode(int position) {
  const std::string padded = "00" + std::to_string(position);
  // Keeps the last two characters: 5 becomes "005" and then "05", 13 becomes "0013" and then "13".
  return padded.substr(padded.size() - 2);
}

std::string QueryParameters(const QueryFilter& filter) {
  // Trimmed before the switch is derived, so a field holding only blanks counts as not filled in.
  const std::string phone = vcl::Trim(filter.phone);
  const std::string staffNo = vcl::Trim(filter.staffNo);
  const std::string cityCode = CityCode(filter.cityPosition);
  // Only the dates travel; the server gets fixed times spanning whole days.
  const std::string begin = vcl::DateToStr(filter.begin) + " 00:00:00";
  const std::string end = vcl::DateToStr(filter.end) + " 23:59:59";
  std::array<std::string, protocol::kQueryValueCount> values;
  values[protocol::kPhoneSwitch] = FlagOf(!phone.empty());
  values[protocol::kPhone] = phone;
  values[protocol::kBegin] = begin;
  values[protocol::kEnd] = end;
  values[protocol::kNotRepliedSwitch] = FlagOf(filter.notReplied);
  values[protocol::kStaffSwitch] = FlagOf(!staffNo.empty());
  values[protocol::kStaffNo] = staffNo;
  // Position 0 gives "00" and turns the switch off; -1 gives "-1" and leaves it on.
  values[protocol::kCitySwitch] = FlagOf(cityCode != "00");
  values[protocol::kCityCode] = cityCode;
  values[protocol::kQueryWorkerNo] = filter.workerNo;
  values[protocol::kQueryWorkerNoAgain] = filter.workerNoAgain;
  return JoinRequest(protocol::kQueryValueNames, values);
}

}  // namespace feedback
