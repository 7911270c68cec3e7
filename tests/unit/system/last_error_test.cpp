#include "platform/system/last_error.hpp"

#include <gtest/gtest.h>

namespace nolva::system {
namespace {

TEST(LastError, NeverReadsAsSuccess) {
  struct Case {
    DWORD error;
    HRESULT expected;
  };
  const Case cases[] = {
      {ERROR_SUCCESS, E_FAIL},
      {ERROR_ACCESS_DENIED, static_cast<HRESULT>(0x80070005)},
      {ERROR_FILE_NOT_FOUND, static_cast<HRESULT>(0x80070002)},
      {ERROR_CLASS_ALREADY_EXISTS, static_cast<HRESULT>(0x80070582)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hresult_from_last_error(c.error), c.expected) << c.error;
    SetLastError(c.error);
    EXPECT_EQ(last_error_hresult(), c.expected) << c.error;
    EXPECT_TRUE(FAILED(last_error_hresult())) << c.error;
  }
}

TEST(LastError, FailedCallWithoutLastErrorIsAFailure) {
  // A window class that does not exist fails CreateWindowExW; whatever it leaves behind, the code is a failure.
  SetLastError(ERROR_SUCCESS);
  const HWND window = CreateWindowExW(0, L"NolvaNoSuchClass", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(window, nullptr);
  EXPECT_TRUE(FAILED(last_error_hresult()));
}

}  // namespace
}  // namespace nolva::system
