#pragma once

#include <string>

#include "platform/data/DateTime.h"

namespace feedback {

// The filter panel as the query reads it: raw texts as typed, dates with
// whatever time of day the pickers hold, the region filter's position.
struct QueryFilter {
  std::string phone;
  vcl::TDateTime begin;
  vcl::TDateTime end;
  bool notReplied = true;
  std::string staffNo;
  int cityPosition = 0;
  std::string workerNo;       // first GetWorkerNO answer
  std::string workerNoAgain;  // second GetWorkerNO answer
};

// Region position written in two digits: 0 -> "00", 5 -> "05", 13 -> "13",
// nothing selected (-1) -> "-1".
std::string CityCode(int position);

// The eleven values of the feedback query, joined by "~".
std::string QueryParameters(const QueryFilter& filter);

}  // namespace feedback
