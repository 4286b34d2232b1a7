#pragma once

// What nearly every test needs.

#include "support/Failure.hpp"
#include "support/Model.hpp"
#include "support/Settings.hpp"
#include "support/Text.hpp"

#include <gmock/gmock-matchers.h>
#include <gmock/gmock-more-matchers.h>
#include <gtest/gtest.h>

namespace support {

using testing::Contains;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::SizeIs;
using testing::UnorderedElementsAre;

} // namespace support
