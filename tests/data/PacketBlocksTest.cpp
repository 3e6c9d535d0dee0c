#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/data/DataPacket.h"
#include "platform/data/PacketBlocks.h"

namespace vcl {
namespace {

// Whether the page at `address` is mapped in this process: mincore answers
// ENOMEM for an address no mapping covers.
bool Mapped(const char* address) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(address) & ~(page - 1);
  unsigned char resident = 0;
  errno = 0;
  return mincore(reinterpret_cast<void*>(start), 1, &resident) == 0 || errno != ENOMEM;
}

TEST(PacketBlocks, BlocksAreAlignedTrimmedToTheirUseAndGivenBack) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  char* block = MapPacketBlock(2 * kPacketBlockSize);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kPacketBlockSize, 0U);
  std::memset(block, 'x', 2 * kPacketBlockSize);  // every byte is writable

  // 100 bytes in use keep one page; the rest goes back to the system.
  const std::size_t kept = TrimPacketBlock(block, 2 * kPacketBlockSize, 100);
  EXPECT_EQ(kept, page);
  EXPECT_TRUE(Mapped(block));
  EXPECT_FALSE(Mapped(block + page));
  EXPECT_FALSE(Mapped(block + 2 * kPacketBlockSize - 1));
  EXPECT_EQ(block[99], 'x');
  // A block in full use keeps all of it.
  char* full = MapPacketBlock(kPacketBlockSize);
  EXPECT_EQ(TrimPacketBlock(full, kPacketBlockSize, kPacketBlockSize), kPacketBlockSize);

  UnmapPacketBlock(block, kept);
  UnmapPacketBlock(full, kPacketBlockSize);
  EXPECT_FALSE(Mapped(block));
  EXPECT_FALSE(Mapped(full));
}

TEST(PacketBlocks, APacketGivesItsBlocksBackWhenItGoes) {
  // Text past the small first buffer moves into mapped blocks; the values
  // written before the move read back after it.
  DataPacketBuilder builder({{"ques", FieldType::Memo, 0}, {"id", FieldType::Integer, 0}});
  const std::string text(1000, 'q');
  constexpr int kRows = 6000;  // 6 MB of text, 48 KB of integers
  for (int row = 0; row < kRows; ++row) {
    builder.AddText(text + std::to_string(row)).AddInteger(row);
    builder.EndRow();
  }
  DataPacketPtr packet = builder.Build();
  for (const int row : {0, 1, 60, 2099, 2100, kRows - 1}) {
    EXPECT_EQ(packet->Text(static_cast<std::size_t>(row), 0), text + std::to_string(row));
    EXPECT_EQ(packet->Integer(static_cast<std::size_t>(row), 1), row);
  }
  const char* first = packet->Text(0, 0).data();
  const char* last = packet->Text(kRows - 1, 0).data();
  ASSERT_TRUE(Mapped(first));
  ASSERT_TRUE(Mapped(last));
  packet.reset();
  EXPECT_FALSE(Mapped(first));
  EXPECT_FALSE(Mapped(last));
}

}  // namespace
}  // namespace vcl
