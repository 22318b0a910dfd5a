#include "src/app/build_info.h"

#include <gtest/gtest.h>

TEST(BuildInfo, BannerJoinsNameVersionDateCommit) {
  EXPECT_EQ(app_build_banner(), "Duskmantle 0.2.0 2026-11-13 98a98c7");
  EXPECT_EQ(&app_build_info(), &app_build_info());
  EXPECT_TRUE(app_build_info().release);
}
