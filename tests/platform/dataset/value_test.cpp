#include "platform/dataset/decimal.h"
#include <gtest/gtest.h>
TEST(Decimal, Placeholder) { EXPECT_EQ(gpc::Decimal(5, 1).toString(), QStringLiteral("0.5")); }
