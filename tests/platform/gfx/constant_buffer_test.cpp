// Constant buffers: registers, HLSL packing, uploads only of changed bytes, the
// largest layouts and the refusal of those beyond a driver's limits.
#include <functional>
#include <utility>

#include "gfx_fixture.h"
#include "platform/gfx/gfx_stats.h"
#include "platform/gfx/gl/uniform_blocks.h"

using namespace gfxtest;

TEST_F(Gfx, RegistersBindByNumberWithHlslPacking)
{
    auto* target = Texture(8, 8, DXGI_FORMAT_R32G32B32A32_FLOAT);
    auto* rtv = Rtv(target);
    // b1: float a; float2 b; (b at byte 4); b0: Resolution at c2.x; b3 with a matrix row.
    auto* ps = PixelShader(std::string(kPixelInput) +
                           "cbuffer PSConstants : register(b0) { float2 Resolution : packoffset(c2.x); };\n"
                           "cbuffer block : register(b1) { float a; float2 b; float4x4 m; };\n"
                           "cbuffer vars : register(b3) { float first; float4 second; };\n"
                           "float4 p(VSOutput i) : SV_TARGET {\n"
                           "  if (i.PositionCS.x < 1) return float4(Resolution, a, b.x);\n"
                           "  if (i.PositionCS.x < 2) return float4(b.y, first, second.xy);\n"
                           "  return m[1];\n"
                           "}\n");
    float b0[12] = {};
    b0[8] = 1600;
    b0[9] = 900;
    float b1[20] = {};
    b1[0] = 1;  // a
    b1[1] = 2;  // b.x
    b1[2] = 3;  // b.y
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            b1[4 + r * 4 + c] = float(10 * r + c);  // column-major: register r holds column r
    float b3[8] = {5, 0, 0, 0, 6, 7, 8, 9};
    ID3D11Buffer* cbs[4] = {ConstantBuffer(48), ConstantBuffer(96), nullptr, ConstantBuffer(32)};
    Write(cbs[0], b0, sizeof b0);
    Write(cbs[1], b1, sizeof b1);
    Write(cbs[3], b3, sizeof b3);
    BindQuad();
    context->OMSetRenderTargets(1, &rtv, nullptr);
    context->PSSetShader(ps, nullptr, 0);
    context->PSSetConstantBuffers(0, 4, cbs);
    context->DrawIndexed(6, 0, 0);
    auto f = FloatTexels(target);
    EXPECT_EQ(std::vector<float>(f.begin(), f.begin() + 4), (std::vector<float>{1600, 900, 1, 2}));
    EXPECT_EQ(std::vector<float>(f.begin() + 4, f.begin() + 8), (std::vector<float>{3, 5, 6, 7}));
    // m[1] is row 1: the second float of each column register.
    EXPECT_EQ(std::vector<float>(f.begin() + 8, f.begin() + 12), (std::vector<float>{1, 11, 21, 31}));
}

TEST_F(Gfx, ConstantsUploadOnlyWhenTheirBytesChange)
{
    targetWidth = targetHeight = 2;
    auto* target = Texture(2, 2, DXGI_FORMAT_R32G32B32A32_FLOAT);
    auto* rtv = Rtv(target);
    auto* ps = PixelShader(std::string(kPixelInput) + "cbuffer c : register(b1) { float4 k; };\n"
                                                      "float4 p(VSOutput i) : SV_TARGET { return k; }\n");
    auto* cb = ConstantBuffer(16);
    BindQuad();
    context->OMSetRenderTargets(1, &rtv, nullptr);
    context->PSSetShader(ps, nullptr, 0);
    context->PSSetConstantBuffers(1, 1, &cb);
    const float a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
    Write(cb, a, 16);
    context->DrawIndexed(6, 0, 0);
    auto before = gfx::CurrentGlCallCounts();
    Write(cb, a, 16);  // same bytes
    context->DrawIndexed(6, 0, 0);
    auto same = gfx::CurrentGlCallCounts();
    EXPECT_EQ(same.uniformUploads, before.uniformUploads);
    EXPECT_EQ(same.stateChanges, before.stateChanges);  // an identical draw changes no GL state
    // A new buffer with the same bytes, as the intro makes its blocks every frame.
    auto* again = ConstantBuffer(16);
    Write(again, a, 16);
    context->PSSetConstantBuffers(1, 1, &again);
    context->DrawIndexed(6, 0, 0);
    EXPECT_EQ(gfx::CurrentGlCallCounts().uniformUploads, same.uniformUploads);
    Write(again, b, 16);
    context->DrawIndexed(6, 0, 0);
    EXPECT_EQ(gfx::CurrentGlCallCounts().uniformUploads, same.uniformUploads + 1);
    auto f = FloatTexels(target);
    EXPECT_EQ(std::vector<float>(f.begin(), f.begin() + 4), (std::vector<float>{5, 6, 7, 8}));
}

TEST_F(Gfx, AnEmptyGeneratedBlockCompiles)
{
    // A scene's post section without parameters generates an empty "vars" block.
    auto* ps = PixelShader("cbuffer vars : register(b3) {  };\n\n" + std::string(kPixelInput) +
                           "float4 p(VSOutput i) : SV_TARGET { return 1; }\n");
    EXPECT_NE(ps, nullptr);
}

// The vertex and the pixel stage each have their own b0 to b13: the same
// register in both reads each stage's own buffer in one draw.
TEST_F(Gfx, EachStageReadsItsOwnBufferAtTheSameRegister)
{
    targetWidth = targetHeight = 2;
    auto* target = Texture(2, 2, DXGI_FORMAT_R32G32B32A32_FLOAT);
    auto* rtv = Rtv(target);
    ID3DBlob* code = CompileOrFail("cbuffer v : register(b1) { float4 fromVertex; };\n"
                                   "struct VSOutput { float4 pos : SV_POSITION; float4 k : texcoord0; };\n"
                                   "VSOutput v(float4 p : POSITION, float2 uv : texcoord0) {\n"
                                   "    VSOutput o; o.pos = p; o.k = fromVertex; return o;\n"
                                   "}\n",
                                   "v", "vs_5_0");
    ASSERT_NE(code, nullptr);
    ID3D11VertexShader* vs = nullptr;
    EXPECT_EQ(device->CreateVertexShader(code->GetBufferPointer(), code->GetBufferSize(), nullptr, &vs), S_OK);
    code->Release();
    Keep(vs);
    auto* ps = PixelShader("cbuffer c : register(b1) { float4 fromPixel; };\n"
                           "float4 p(float4 pos : SV_POSITION, float4 k : texcoord0) : SV_TARGET {\n"
                           "    return float4(k.xy, fromPixel.zw);\n"
                           "}\n");
    const float vertexValues[4] = {1, 2, 0, 0}, pixelValues[4] = {0, 0, 3, 4};
    auto* vertexBuffer = ConstantBuffer(16);
    auto* pixelBuffer = ConstantBuffer(16);
    Write(vertexBuffer, vertexValues, 16);
    Write(pixelBuffer, pixelValues, 16);
    BindQuad();
    context->VSSetShader(vs, nullptr, 0);
    context->VSSetConstantBuffers(1, 1, &vertexBuffer);
    context->PSSetConstantBuffers(1, 1, &pixelBuffer);
    context->OMSetRenderTargets(1, &rtv, nullptr);
    context->PSSetShader(ps, nullptr, 0);
    context->DrawIndexed(6, 0, 0);
    auto f = FloatTexels(target);
    EXPECT_EQ(std::vector<float>(f.begin(), f.begin() + 4), (std::vector<float>{1, 2, 3, 4}));
}

namespace {

// Constant buffers of a shader: registers (float4 each) by register b#.
struct Layout {
    const char* what;
    std::vector<std::pair<UINT, UINT>> buffers;  // slot, registers
};

// cbuffer cN : register(bN) { float4 rN[registers]; } for each buffer; pixel
// (k, 0) returns the last register of the k-th buffer, pixel (k, 1) its first.
std::string ReadEveryBuffer(const Layout& layout)
{
    std::string text = kPixelInput;
    std::string body;
    for (std::size_t k = 0; k < layout.buffers.size(); ++k) {
        const std::string n = std::to_string(layout.buffers[k].first);
        const std::string registers = std::to_string(layout.buffers[k].second);
        text += "cbuffer c" + n + " : register(b" + n + ") { float4 r" + n + "[" + registers + "]; };\n";
        body += "  if (i.PositionCS.x < " + std::to_string(k + 1) + ") return i.PositionCS.y < 1 ? r" + n + "[" +
                std::to_string(layout.buffers[k].second - 1) + "] : r" + n + "[0];\n";
    }
    return text + "float4 p(VSOutput i) : SV_TARGET {\n" + body + "  return -1;\n}\n";
}

}  // namespace

// Every layout Direct3D gives a pixel shader fits this driver's uniform
// blocks: up to 14 buffers of up to 4096 registers, each read in full.
TEST_F(Gfx, LargeConstantBuffersDrawTheirValues)
{
    std::vector<std::pair<UINT, UINT>> fourteen;
    for (UINT slot = 0; slot < 14; ++slot)
        fourteen.push_back({slot, 4096});
    const Layout layouts[] = {
        {"two buffers of 3000 registers", {{0, 3000}, {1, 3000}}},
        // A scene's: the frame's own blocks and a full vars block.
        {"4096 registers at b3 beside b0 to b2", {{0, 3}, {1, 6}, {2, 1}, {3, 4096}}},
        {"fourteen buffers of 4096 registers", fourteen},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.what);
        targetWidth = UINT(layout.buffers.size());
        targetHeight = 2;
        auto* target = Texture(targetWidth, targetHeight, DXGI_FORMAT_R32G32B32A32_FLOAT);
        auto* rtv = Rtv(target);
        auto* ps = PixelShader(ReadEveryBuffer(layout));
        ASSERT_NE(ps, nullptr);
        ID3D11Buffer* cbs[14] = {};
        for (const auto& [slot, registers] : layout.buffers) {
            // Register r of b<slot>: (slot, r, 100 + slot, 7).
            std::vector<float> values;
            for (UINT r = 0; r < registers; ++r)
                values.insert(values.end(), {float(slot), float(r), float(100 + slot), 7});
            cbs[slot] = ConstantBuffer(registers * 16);
            Write(cbs[slot], values.data(), values.size() * sizeof(float));
        }
        BindQuad();
        context->OMSetRenderTargets(1, &rtv, nullptr);
        context->PSSetShader(ps, nullptr, 0);
        context->PSSetConstantBuffers(0, 14, cbs);
        context->DrawIndexed(6, 0, 0);
        auto f = FloatTexels(target);
        for (std::size_t k = 0; k < layout.buffers.size(); ++k) {
            const auto [slot, registers] = layout.buffers[k];
            const float* last = &f[k * 4];
            const float* first = &f[(targetWidth + k) * 4];
            EXPECT_EQ(std::vector<float>(last, last + 4),
                      (std::vector<float>{float(slot), float(registers - 1), float(100 + slot), 7}))
                << "b" << slot << ", its last register";
            EXPECT_EQ(std::vector<float>(first, first + 4), (std::vector<float>{float(slot), 0, float(100 + slot), 7}))
                << "b" << slot << ", its first register";
        }
    }
}

// Buffers beyond what a driver gives are refused by the compiler, in its own
// words: the buffer, its size and the driver's limit. The limits are lowered
// here, as a smaller driver would give them.
TEST_F(Gfx, ConstantBuffersBeyondTheDriversLimitsAreRefusedByName)
{
    struct Case {
        const char* what;
        gfx::Stage stage;
        std::function<void(gfx::BlockLimits&)> lower;
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"a block larger than the driver's", gfx::Stage::Pixel, [](gfx::BlockLimits& l) { l.blockBytes = 16384; },
         "cbuffer vars : register(b3) { float4 big[4096]; };\n"
         "float4 p() : SV_TARGET { return big[4095]; }\n",
         "limits.hlsl(1): error: constant buffer 'vars' (b3, 65536 bytes) is larger than this driver's uniform blocks: "
         "they hold at most 16384 bytes (GL_MAX_UNIFORM_BLOCK_SIZE)"},
        {"more blocks than the driver gives", gfx::Stage::Pixel, [](gfx::BlockLimits& l) { l.blocks = 2; },
         "cbuffer a : register(b0) { float4 x; };\ncbuffer b : register(b1) { float4 y; };\n"
         "cbuffer c : register(b5) { float4 z; };\n"
         "float4 p() : SV_TARGET { return x + y + z; }\n",
         "limits.hlsl(1): error: constant buffer 'c' (b5, 16 bytes) is the shader's 3rd: this driver gives a pixel "
         "shader at most 2 uniform blocks (GL_MAX_FRAGMENT_UNIFORM_BLOCKS)"},
        {"more bytes in all than the driver gives", gfx::Stage::Pixel,
         [](gfx::BlockLimits& l) { l.combinedComponents = 1024; },
         "cbuffer a : register(b0) { float4 x[200]; };\ncbuffer b : register(b1) { float4 y[200]; };\n"
         "float4 p() : SV_TARGET { return x[199] + y[199]; }\n",
         "limits.hlsl(1): error: constant buffer 'b' (b1, 3200 bytes) brings the shader's constant buffers to 6400 "
         "bytes: this driver gives a pixel shader at most 4096 bytes of uniforms "
         "(GL_MAX_COMBINED_FRAGMENT_UNIFORM_COMPONENTS)"},
        {"a vertex shader's blocks", gfx::Stage::Vertex, [](gfx::BlockLimits& l) { l.blocks = 2; },
         "cbuffer a : register(b0) { float4 x; };\ncbuffer b : register(b1) { float4 y; };\n"
         "cbuffer c : register(b2) { float4 z; };\n"
         "float4 v(float4 pos : POSITION) : SV_POSITION { return pos + x + y + z; }\n",
         "limits.hlsl(1): error: constant buffer 'c' (b2, 16 bytes) is the shader's 3rd: this driver gives a vertex "
         "shader at most 2 uniform blocks (GL_MAX_VERTEX_UNIFORM_BLOCKS)"},
        // No driver's limit: Direct3D has no register beyond b13.
        {"a register beyond b13", gfx::Stage::Pixel, [](gfx::BlockLimits&) {},
         "cbuffer high : register(b14) { float4 x; };\nfloat4 p() : SV_TARGET { return x; }\n",
         "limits.hlsl(1): error: constant buffer 'high' is at b14: a shader has b0 to b13"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool pixel = c.stage == gfx::Stage::Pixel;
        const char* entry = pixel ? "p" : "v";
        const char* profile = pixel ? "ps_5_0" : "vs_5_0";
        // Compiled under the driver's own limits first (the register beyond b13 fails anyway).
        ID3DBlob* fits = nullptr;
        D3DCompile(c.text.c_str(), c.text.size(), "limits.hlsl", nullptr, nullptr, entry, profile, 0, 0, &fits,
                   nullptr);
        gfx::BlockLimits limits = gfx::SetBlockLimits(device, c.stage, {});
        gfx::SetBlockLimits(device, c.stage, limits);
        EXPECT_GE(limits.blocks, 14);
        c.lower(limits);
        const gfx::BlockLimits driver = gfx::SetBlockLimits(device, c.stage, limits);

        ID3DBlob* code = nullptr;
        ID3DBlob* errors = nullptr;
        EXPECT_EQ(D3DCompile(c.text.c_str(), c.text.size(), "limits.hlsl", nullptr, nullptr, entry, profile, 0, 0,
                             &code, &errors),
                  E_FAIL);
        EXPECT_EQ(code, nullptr);
        ASSERT_NE(errors, nullptr);
        EXPECT_EQ(std::string(static_cast<const char*>(errors->GetBufferPointer())), c.error + "\n");
        errors->Release();
        if (fits) {
            // Bytecode made before: the device refuses it too, without asking the driver.
            ID3D11PixelShader* ps = nullptr;
            ID3D11VertexShader* vs = nullptr;
            HRESULT hr =
                pixel ? device->CreatePixelShader(fits->GetBufferPointer(), fits->GetBufferSize(), nullptr, &ps)
                      : device->CreateVertexShader(fits->GetBufferPointer(), fits->GetBufferSize(), nullptr, &vs);
            EXPECT_EQ(hr, E_INVALIDARG);
            EXPECT_EQ(ps, nullptr);
            EXPECT_EQ(vs, nullptr);
            fits->Release();
        } else {
            EXPECT_STREQ(c.what, "a register beyond b13") << "compiles under the driver's own limits";
        }
        gfx::SetBlockLimits(device, c.stage, driver);
    }
}
