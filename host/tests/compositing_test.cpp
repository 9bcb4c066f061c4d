// The compositing choice read from GL renderer strings.
#include <gtest/gtest.h>

#include "platform/linux/compositing.hpp"

namespace velmo::host {
namespace {

TEST(Compositing, SoftwareRenderersAreToldFromGpus) {
  struct Case {
    const char* renderer;
    bool software;
  };
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Mesa X11 (swrast)", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      // AMD's names carry the shader compiler's "LLVM", and "SWR" must not match inside a word.
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"NVIDIA GeForce GTX 1080/PCIe/SSE2", false},
      {"Mali-G52 (Panfrost) SWRX", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_software_renderer(c.renderer), c.software) << c.renderer;
}

TEST(Compositing, NeverCompositesOnSoftwareAndKeepsWebKitsChoiceOnAGpu) {
  EXPECT_EQ(acceleration_policy_for("llvmpipe (LLVM 15.0.6, 256 bits)"), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  EXPECT_EQ(acceleration_policy_for("Mesa Intel(R) UHD Graphics 620 (KBL GT2)"), std::nullopt);
  // No renderer could be read: GL does not work, so there is nothing to composite with.
  EXPECT_EQ(acceleration_policy_for(""), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace
}  // namespace velmo::host
