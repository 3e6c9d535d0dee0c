#include "feedback/QueryParameters.h"

#include "feedback/ParameterText.h"
#include "platform/data/TextRules.h"

namespace feedback {

namespace {
const char* FlagOf(bool set) { return set ? "1" : "0"; }
}  // namespace

std::string CityCode(int position) {
  const std::string padded = "00" + std::to_string(position);
  return padded.substr(padded.size() - 2);
}

std::string QueryParameters(const QueryFilter& filter) {
  const std::string phone = vcl::Trim(filter.phone);
  const std::string staffNo = vcl::Trim(filter.staffNo);
  const std::string cityCode = CityCode(filter.cityPosition);
  // Only the dates travel; the server gets fixed times spanning whole days.
  const std::string begin = vcl::DateToStr(filter.begin) + " 00:00:00";
  const std::string end = vcl::DateToStr(filter.end) + " 23:59:59";
  return JoinParameters({
      {"手机号码标志", FlagOf(!phone.empty())},
      {"手机号码", phone},
      {"起始日期", begin},
      {"结束日期", end},
      {"未回复", FlagOf(filter.notReplied)},
      {"工号标志", FlagOf(!staffNo.empty())},
      {"工号", staffNo},
      {"归属地市标志", FlagOf(cityCode != "00")},
      {"归属地市", cityCode},
      {"操作员工号", filter.workerNo},
      {"操作员工号", filter.workerNoAgain},
  });
}

}  // namespace feedback
