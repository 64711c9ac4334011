// Internals of the file subsystem that the live calls cannot show under Wine.
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include "files/files_internal.h"

namespace {

using namespace VxTolvar;

TEST(EveryoneAcl, OneEntryGrantingTheWorldGroupEveryRight) {
    win::UniqueLocal acl = files_detail::EveryoneFullAccessAcl();
    ASSERT_TRUE(acl);
    SECURITY_DESCRIPTOR descriptor;
    ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    // The descriptor only points at the list, so acl must stay alive until the conversion is done.
    ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, static_cast<PACL>(acl.get()), FALSE));
    LPWSTR text = nullptr;
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(&descriptor, SDDL_REVISION_1,
                                                                     DACL_SECURITY_INFORMATION, &text, nullptr));
    // The converted text is allocated with LocalAlloc, so this owner frees it even when the
    // comparison fails.
    win::UniqueLocal owned(text);
    // A is an allow entry and WD the Everyone group.
    EXPECT_STREQ(text, L"D:(A;;0xffffffff;;;WD)");
}

}  // namespace
