#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "server/store/SeedData.h"
#include "server/store/Store.h"
#include "server/store/StoreAdministration.h"

namespace server_test {

// The store the server's tests run on. The same tests are built once per
// kind of store, each executable with its own MakeStoreUnderTest.
class StoreUnderTest {
 public:
  virtual ~StoreUnderTest() = default;

  // Creates the store and fills it with `data`; every operator gets a login.
  virtual void Create(server::SeedData data) = 0;
  virtual server::StoreAdministration& Administration() = 0;

  // A connection of its own, logged in as operator `workerNo`, and the worker
  // the session names itself (none where the login says who it is).
  struct Login {
    std::unique_ptr<server::Store> store;
    std::optional<std::string> workerNo;
  };
  virtual Login LogIn(const std::string& workerNo) = 0;

  // Moves the time of entry `id`'s latest delete `seconds` into the past, as
  // if it had been deleted that long before (what no operator can do).
  virtual void BackdateDelete(std::int64_t id, int seconds) = 0;
  // As the administrator, behind the operators' backs: every claim made
  // `seconds` earlier than it was (time passing without renewal), and a new
  // unanswered entry, as a subscriber's message arrives.
  virtual void AgeClaims(int seconds) = 0;
  virtual void AddEntry(std::int64_t id, vcl::TDateTime logdate, const std::string& callerno) = 0;
};

std::unique_ptr<StoreUnderTest> MakeStoreUnderTest();

}  // namespace server_test
