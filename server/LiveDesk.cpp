// The live desk's requests: presence claims, and what changed in the store
// for the entries a session has listed.
#include "server/store/LiveDesk.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "platform/data/DataPacket.h"
#include "protocol/LiveProtocol.h"
#include "server/ChangeRefusal.h"
#include "server/FeedbackServer.h"
#include "server/FieldValues.h"
#include "server/Handlers.h"
#include "server/ListedVersions.h"
#include "server/ParameterText.h"
#include "server/ValueLimits.h"
#include "server/store/EntryList.h"

namespace server {

namespace {

// Change numbers are given when a change is made, not when it commits: a
// transaction that took a lower number may commit after a higher one was
// read. Each question therefore reads again this many numbers before the
// last one answered; what it reads twice it answers as it is now, so that
// costs a few rows and misses nothing in flight.
constexpr std::int64_t kChangeOverlap = 100;

std::int64_t ParseChangeNumber(std::string_view value) {
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (value.empty() || error != std::errc() || end != value.data() + value.size() || number < 0) {
    throw RequestError("变更序号" + Quoted(value) + "无效，应为不小于 0 的整数");
  }
  return number;
}

double Seconds(std::int64_t seconds) { return static_cast<double>(seconds); }

// The first live claim of an operator other than `workerNo`.
const Claim* OthersClaim(const std::vector<Claim>& claims, std::string_view workerNo) {
  const auto found = std::find_if(claims.begin(), claims.end(),
                                  [&](const Claim& claim) { return claim.workerNo != workerNo; });
  return found != claims.end() ? &*found : nullptr;
}

// Whether an entry as a change shows it may be within the list's filters
// that a change alters (no reply, the replying worker), as the stores test
// them; the store applied the fixed ones.
bool MayMatchChangingFilters(const EntryNews& entry, const EntryFilter& filter) {
  if (filter.notReplied && entry.answ &&
      entry.answ->find_first_not_of(" \t\n\r") != std::string::npos) {
    return false;
  }
  return !filter.staffNo || entry.by.empty() || entry.by == *filter.staffNo;
}

// Counts the rows of a list the session does not hold.
class UnlistedCount final : public EntrySink {
 public:
  explicit UnlistedCount(ListedVersions& listed) : listed_(listed) {}
  void Add(const EntryRow& row) override {
    if (listed_.Find(row.id)) return;
    listed_.NoteCounted(row.id);
    ++count_;
  }
  int Count() const { return count_; }

 private:
  ListedVersions& listed_;
  int count_ = 0;
};

}  // namespace

vcl::Variant ClaimUserIdea(const Request& request, LiveDesk& desk) {
  using namespace protocol;
  const std::vector<std::string> fields = SplitParameters(request.parameters);
  RequireFieldCount(request.flag, fields, kClaimValueCount);
  RequireSessionWorker(fields[kClaimWorkerNo], request.workerNo);
  const std::int64_t id = ParseEntryId(fields[kClaimEntryId]);
  const bool anyway = ParseSwitch("占用方式", fields[kClaimMode]);
  RequireListed(request.listed, id);

  vcl::DataPacketBuilder packet(PacketColumns<vcl::ColumnDef>(live_claims::kColumns));
  for (const Claim& claim : desk.ClaimEntry(id, request.workerNo, anyway)) {
    packet.AddText(claim.workerNo);
    packet.AddText(claim.name);
    packet.AddNumber(Seconds(claim.heldSeconds));
    packet.EndRow();
  }
  return packet.Build();
}

void EndClaimUserIdea(const Request& request, LiveDesk& desk) {
  using namespace protocol;
  const std::vector<std::string> fields = SplitParameters(request.parameters);
  RequireFieldCount(request.flag, fields, kEndClaimValueCount);
  RequireSessionWorker(fields[kEndClaimWorkerNo], request.workerNo);
  desk.EndClaim(ParseEntryId(fields[kEndClaimEntryId]), request.workerNo);
}

vcl::Variant UserIdeaChanges(const Request& request, LiveDesk& desk, EntryList& entries) {
  using namespace protocol;
  namespace changed = protocol::changed_entries;
  const std::vector<std::string> fields = SplitParameters(request.parameters);
  RequireFieldCount(request.flag, fields, kChangesValueCount);
  RequireSessionWorker(fields[kChangesWorkerNo], request.workerNo);
  ListedVersions& listed = request.listed;
  if (!listed.WatchedFilter()) throw RequestError("还没有查询结果，请先查询");
  const EntryFilter& watched = *listed.WatchedFilter();
  const std::int64_t asked = ParseChangeNumber(fields[kSince]);
  const std::int64_t since = asked == 0 ? listed.ListedChange() : asked;

  vcl::DataPacketBuilder packet(PacketColumns<vcl::ColumnDef>(changed::kColumns));
  std::int64_t next = since;
  bool unlistedChanged = false;
  for (const EntryNews& entry :
       desk.ChangesSince(std::max<std::int64_t>(0, since - kChangeOverlap), watched)) {
    next = std::max(next, entry.change);
    const std::optional<std::int64_t> listedVersion = listed.Find(entry.id);
    if (!listedVersion) {
      // Recounted for each new version of such an entry, once: read again
      // for the overlap, or claimed, it costs nothing. The store tells every
      // list of every entry gone, and the overlap brings the replies that
      // took entries out of a list of those waiting: only entries seen
      // within the filters or counted before are recounted.
      const bool present = entry.state == EntryNews::State::Present;
      if (listed.UnlistedChangeMayCount(entry.id,
                                        present ? std::optional(entry.version) : std::nullopt,
                                        present && MayMatchChangingFilters(entry, watched))) {
        unlistedChanged = true;
      }
      continue;
    }
    const Claim* claim = OthersClaim(entry.claims, request.workerNo);
    // Read again for the overlap only, and as the list shows it already.
    if (entry.change <= listed.ListedChange() && claim == nullptr &&
        entry.state == EntryNews::State::Present && entry.version == *listedVersion) {
      continue;
    }
    packet.AddNumber(static_cast<double>(entry.id));
    const bool replied = entry.answ && !entry.by.empty();
    packet.AddText(entry.state != EntryNews::State::Present ? changed::kStateDeleted
                   : replied                                ? changed::kStateReplied
                                                            : changed::kStateWaiting);
    const bool byShown = entry.state != EntryNews::State::Present || replied;
    packet.AddText(byShown ? entry.by : "");
    if (entry.answ) {
      packet.AddText(*entry.answ);
    } else {
      packet.AddNull();
    }
    if (claim != nullptr) {
      packet.AddText(claim->workerNo);
      packet.AddText(claim->name);
      packet.AddNumber(Seconds(claim->heldSeconds));
      packet.AddNumber(Seconds(claim->expiresSeconds));
    } else {
      packet.AddText("");
      packet.AddText("");
      packet.AddNumber(0);
      packet.AddNumber(0);
    }
    packet.AddText(byShown ? entry.byName : "");
    packet.EndRow();
  }

  // New entries: those changed since the list that match its filters and
  // that it does not hold, counted again on each new version of an
  // unlisted entry within the list's fixed filters, and when one seen or
  // counted before is gone. The first question reads every change since the list,
  // so one that brings none has none to count.
  if (unlistedChanged) {
    EntryFilter filter = watched;
    filter.changedSince = std::max<std::int64_t>(0, listed.ListedChange() - kChangeOverlap);
    UnlistedCount count(listed);
    entries.ListEntries(filter, count);
    listed.SetNewEntries(count.Count());
  }
  return vcl::Variant::Array({vcl::Variant(std::to_string(next)),
                              vcl::Variant(std::int64_t{listed.NewEntries()}),
                              vcl::Variant(packet.Build())});
}

}  // namespace server
