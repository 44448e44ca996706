// Constant buffers against the driver's uniform-block limits.
#include "platform/gfx/gl/uniform_blocks.h"

#include <algorithm>
#include <vector>

#include "platform/gfx/gl/device.h"

namespace gfx {

namespace {

// A stage's limits: what it is called, and the GL queries of its own limits with their names.
struct StageLimits {
    const char* shader;
    GLenum blocks;
    const char* blocksName;
    GLenum combined;
    const char* combinedName;
};

// Pixel, and any value not named above, gets the fragment limits.
StageLimits LimitsFor(Stage stage)
{
    switch (stage) {
    case Stage::Vertex:
        return {"vertex shader", GL_MAX_VERTEX_UNIFORM_BLOCKS, "GL_MAX_VERTEX_UNIFORM_BLOCKS",
                GL_MAX_COMBINED_VERTEX_UNIFORM_COMPONENTS, "GL_MAX_COMBINED_VERTEX_UNIFORM_COMPONENTS"};
    case Stage::Compute:
        return {"compute shader", GL_MAX_COMPUTE_UNIFORM_BLOCKS, "GL_MAX_COMPUTE_UNIFORM_BLOCKS",
                GL_MAX_COMBINED_COMPUTE_UNIFORM_COMPONENTS, "GL_MAX_COMBINED_COMPUTE_UNIFORM_COMPONENTS"};
    case Stage::Pixel: break;
    }
    return {"pixel shader", GL_MAX_FRAGMENT_UNIFORM_BLOCKS, "GL_MAX_FRAGMENT_UNIFORM_BLOCKS",
            GL_MAX_COMBINED_FRAGMENT_UNIFORM_COMPONENTS, "GL_MAX_COMBINED_FRAGMENT_UNIFORM_COMPONENTS"};
}

// 11 to 13 in the last two digits always take "th": 112 gives "112th", 22 gives "22nd", 101 gives
// "101st".
std::string Ordinal(std::size_t n)
{
    const char* suffix = "th";
    if (n % 100 < 11 || n % 100 > 13)
        suffix = n % 10 == 1 ? "st" : n % 10 == 2 ? "nd" : n % 10 == 3 ? "rd" : "th";
    return std::to_string(n) + suffix;
}

}  // namespace

// Reads the context that is current when called.
BlockLimits QueryBlockLimits(Stage stage)
{
    const StageLimits stageLimits = LimitsFor(stage);
    BlockLimits l;
    glGetIntegerv(stageLimits.blocks, &l.blocks);
    glGetIntegerv(GL_MAX_UNIFORM_BLOCK_SIZE, &l.blockBytes);
    glGetIntegerv(stageLimits.combined, &l.combinedComponents);
    glGetIntegerv(GL_MAX_UNIFORM_BUFFER_BINDINGS, &l.bindings);
    return l;
}

// Buffers are checked in slot order, each against block size, then block count, then running
// total, then binding, and the first failure is returned. Totals compare bytes against four bytes
// per component: with 1024 components the cap is 4096 bytes, so buffers of 2048 and 2560 bytes
// fail at the second, at 4608.
std::string BlockLimitRefusal(const ShaderInfo& info, const BlockLimits& limits)
{
    const StageLimits stage = LimitsFor(info.stage);
    std::size_t count = 0;
    long long total = 0;
    // A sorted copy, so info's own order is left as it was.
    std::vector<CBufferInfo> bySlot = info.cbuffers;
    std::sort(bySlot.begin(), bySlot.end(), [](const CBufferInfo& a, const CBufferInfo& b) { return a.slot < b.slot; });
    for (const CBufferInfo& cb : bySlot) {
        ++count;
        total += cb.size;
        std::string buffer = "constant buffer '" + cb.name + "' (b" + std::to_string(cb.slot) + ", " +
                             std::to_string(cb.size) + " bytes)";
        if (static_cast<long long>(cb.size) > limits.blockBytes)
            return buffer + " is larger than this driver's uniform blocks: they hold at most " +
                   std::to_string(limits.blockBytes) + " bytes (GL_MAX_UNIFORM_BLOCK_SIZE)";
        if (static_cast<long long>(count) > limits.blocks)
            return buffer + " is the shader's " + Ordinal(count) + ": this driver gives a " + stage.shader +
                   " at most " + std::to_string(limits.blocks) + " uniform blocks (" + stage.blocksName + ")";
        if (total > 4ll * limits.combinedComponents)
            return buffer + " brings the shader's constant buffers to " + std::to_string(total) +
                   " bytes: this driver gives a " + stage.shader + " at most " +
                   std::to_string(4ll * limits.combinedComponents) + " bytes of uniforms (" + stage.combinedName + ")";
        GLuint binding = BlockBinding(info.stage, cb.slot);
        if (static_cast<long long>(binding) >= limits.bindings)
            return buffer + " needs uniform-buffer binding " + std::to_string(binding) + ": this driver has " +
                   std::to_string(limits.bindings) + " (GL_MAX_UNIFORM_BUFFER_BINDINGS)";
    }
    return {};
}

// Swaps the device's held limits for the stage and returns the old ones so a test can put them
// back; only shaders created afterwards are checked against them.
BlockLimits SetBlockLimits(ID3D11Device* device, Stage stage, const BlockLimits& limits)
{
    Core& core = *static_cast<DeviceImpl*>(device)->core;
    BlockLimits& held = core.LimitsOf(stage);
    BlockLimits before = held;
    held = limits;
    return before;
}

}  // namespace gfx
