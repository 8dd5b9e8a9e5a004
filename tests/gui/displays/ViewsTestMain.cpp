#include "ViewsTestSupport.h"

// Registered before gtest_main runs the tests.
static auto* const guiEnvironment = ::testing::AddGlobalTestEnvironment (new views_test::GuiEnvironment());
