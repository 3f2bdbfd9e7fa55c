/*
 * Calls copy_to_clipboard() without creating an application object and expects an exception with
 * the exact message, not a silent return.
 */
#include <gtest/gtest.h>

#include <string>

#include "recognition/delivery.h"

using namespace murvela;

TEST(ClipboardX11, FailsClearlyWithoutAGuiApplication) {
    try {
        copy_to_clipboard("привет");
        ADD_FAILURE() << "no failure";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Error setting the clipboard: no GUI application is running");
    }
}
