// No small disk under Windows: the tests that need a full one inject the
// failure through the file services instead.
#include "tests/support/small_disk.h"

namespace korvane::testing {

SmallDisk::SmallDisk(std::string folder, std::size_t /*kib*/)
    : folder_(std::move(folder)), missing_("no small file system can be mounted under Windows") {}

SmallDisk::~SmallDisk() = default;

void SmallDisk::Resize(std::size_t /*kib*/) const {}

void SmallDisk::Fill(std::size_t /*room*/) const {}

std::size_t SmallDisk::Room() const { return 0; }

}  // namespace korvane::testing
