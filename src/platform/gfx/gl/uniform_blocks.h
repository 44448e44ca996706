#pragma once
// Inside the gfx layer: what a driver gives the uniform blocks that hold a
// stage's constant buffers, and the refusal of a shader whose buffers do not fit.
#include <epoxy/gl.h>

#include <string>

#include "platform/gfx/d3d11.h"
#include "platform/gfx/hlsl/shader_info.h"

namespace gfx {

struct BlockLimits {
    GLint blocks = 0;              // uniform blocks of the stage
    GLint blockBytes = 0;          // bytes of one block
    GLint combinedComponents = 0;  // 32-bit words of all the stage's uniforms
    GLint bindings = 0;            // uniform-buffer bindings of the context
};

// The current context's limits for stage.
BlockLimits QueryBlockLimits(Stage stage);

// Empty when the shader's constant buffers fit; otherwise why not, naming the
// first buffer that does not fit, its size and the limit.
std::string BlockLimitRefusal(const ShaderInfo& info, const BlockLimits& limits);

// Tests: the limits the device checks stage's shaders against from now on, as
// a driver with smaller limits would give them. Returns the limits it had.
BlockLimits SetBlockLimits(ID3D11Device* device, Stage stage, const BlockLimits& limits);

}  // namespace gfx
