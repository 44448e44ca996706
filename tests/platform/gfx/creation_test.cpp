// What the device refuses to make, driver failures, and the debug interfaces.
#include <SDL.h>

#include <thread>

#include "gfx_fixture.h"
#include "platform/system/console.h"

using namespace gfxtest;

TEST_F(Gfx, CreationRefusesWhatItCannotMake)
{
    // A width of 0 is refused; the same description is reused below with its width set to 4.
    D3D11_TEXTURE2D_DESC d = TextureDesc(0, 4, DXGI_FORMAT_R8G8B8A8_UNORM).Bind(D3D11_BIND_SHADER_RESOURCE).desc;
    // Each out pointer starts as 1 rather than null, so the later check for nullptr shows that a
    // refused call cleared it.
    ID3D11Texture2D* tex = reinterpret_cast<ID3D11Texture2D*>(1);
    EXPECT_EQ(device->CreateTexture2D(&d, nullptr, &tex), E_INVALIDARG);
    EXPECT_EQ(tex, nullptr);
    // A dynamic constant buffer of 0 bytes, written by the CPU, is the one refused next.
    const D3D11_BUFFER_DESC b =
        BufferDesc(0).Usage(D3D11_USAGE_DYNAMIC, D3D11_CPU_ACCESS_WRITE).Bind(D3D11_BIND_CONSTANT_BUFFER).desc;
    ID3D11Buffer* buf = reinterpret_cast<ID3D11Buffer*>(1);
    EXPECT_EQ(device->CreateBuffer(&b, nullptr, &buf), E_INVALIDARG);  // a zero-float block gets no buffer
    EXPECT_EQ(buf, nullptr);
    // A typeless texture has no view without a format.
    d.Width = 4;
    // The texture itself is accepted: a typeless format is allowed with both depth-stencil and
    // shader-resource binds.
    d.Format = DXGI_FORMAT_R24G8_TYPELESS;
    d.BindFlags = D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE;
    ASSERT_EQ(device->CreateTexture2D(&d, nullptr, &tex), S_OK);
    ID3D11ShaderResourceView* srv = reinterpret_cast<ID3D11ShaderResourceView*>(1);
    // A null view description takes the texture's own format, which is typeless here, so the view
    // is refused.
    EXPECT_EQ(device->CreateShaderResourceView(tex, nullptr, &srv), E_INVALIDARG);
    EXPECT_EQ(srv, nullptr);
    tex->Release();
    // More levels than the chain of a 4x4 texture has (three), whatever its usage.
    for (D3D11_USAGE usage : {D3D11_USAGE_DEFAULT, D3D11_USAGE_STAGING}) {
        bool staging = usage == D3D11_USAGE_STAGING;
        D3D11_TEXTURE2D_DESC m = TextureDesc(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM)
                                     .Mips(4)
                                     .Usage(usage, staging ? UINT(D3D11_CPU_ACCESS_READ) : 0u)
                                     .Bind(staging ? 0u : UINT(D3D11_BIND_SHADER_RESOURCE))
                                     .desc;
        EXPECT_EQ(device->CreateTexture2D(&m, nullptr, &tex), E_INVALIDARG) << usage;
        // An all-ones count is refused like 4 and is not read as a full chain, which is what 0
        // means.
        m.MipLevels = 0xffffffffu;
        EXPECT_EQ(device->CreateTexture2D(&m, nullptr, &tex), E_INVALIDARG) << usage;
        // A 4x4 chain is 4x4, 2x2 and 1x1, so 3 is the largest count accepted for either usage.
        m.MipLevels = 3;
        ASSERT_EQ(device->CreateTexture2D(&m, nullptr, &tex), S_OK) << usage;
        tex->Release();
    }
    // Bytes that are not bytecode make no shader.
    ID3D11PixelShader* ps = reinterpret_cast<ID3D11PixelShader*>(1);
    // Sixteen zero bytes: no bytecode header, so the device refuses them before any translation.
    const char junk[16] = {};
    EXPECT_EQ(device->CreatePixelShader(junk, sizeof junk, nullptr, &ps), E_INVALIDARG);
    EXPECT_EQ(ps, nullptr);
}

TEST_F(Gfx, DriverFailuresComeBackAsCompilerErrors)
{
    // glslang and SPIRV-Cross accept it; the driver's limits do not: 34
    // inputs, where a driver takes 32 vec4 locations or fewer.
    std::string inputs, sum;
    // For k from 0 to 33 this builds the members a0..a33 on TEXCOORD0..TEXCOORD33 and the sum
    // "i.a0 + i.a1 + ... + i.a33"; only k == 0 has no leading " + ".
    for (int k = 0; k < 34; ++k) {
        inputs += "float4 a" + std::to_string(k) + " : TEXCOORD" + std::to_string(k) + "; ";
        sum += (k ? " + i.a" : "i.a") + std::to_string(k);
    }
    std::string text = "struct I { " + inputs + "};\nfloat4 p(I i) : SV_TARGET { return " + sum + "; }\n";
    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    EXPECT_EQ(D3DCompile(text.c_str(), text.size(), "big.hlsl", nullptr, nullptr, "p", "ps_5_0", 0, 0, &code, &errors),
              E_FAIL);
    EXPECT_EQ(code, nullptr);
    ASSERT_NE(errors, nullptr);
    std::string messages = static_cast<const char*>(errors->GetBufferPointer());
    errors->Release();
    // Only the form of the message is checked (the file name, a line in parentheses, then "error:
    // "), not the driver's own wording.
    EXPECT_NE(messages.find("big.hlsl("), std::string::npos) << messages;
    EXPECT_NE(messages.find("): error: "), std::string::npos) << messages;
}

// The driver compiles where a shader is first drawn, as deep as the shader's
// chain of dependent values: a device made on an ordinary thread says that it
// should be on the large stack, one made there (as the tests are) says nothing.
TEST(GfxCreation, ADeviceMadeOffTheLargeStackSaysWhereItShouldBe)
{
    // Makes and releases one device while the console is captured; said holds the error text
    // followed by the ordinary text.
    const auto make = [](std::string& said) {
        ConsoleCapture console;
        ID3D11Device* device = nullptr;
        ID3D11DeviceContext* context = nullptr;
        EXPECT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                    &device, nullptr, &context),
                  S_OK);
        if (context)
            context->Release();
        if (device)
            device->Release();
        said = console.ErrorText() + console.Text();
    };
    std::string onLargeStack, offIt;
    // Run on the test's own thread, which the comment above says is on the large stack.
    make(onLargeStack);
    // A plain std::thread has an ordinary stack, so this device should give the warning.
    std::thread([&] {
        make(offIt);
        // SDL's record of a thread it did not make lives on unless let go here.
        SDL_TLSCleanup();
    }).join();
    EXPECT_EQ(onLargeStack, "");
    EXPECT_EQ(offIt,
              "D3D11: D3D11CreateDevice is called off the large stack: draw from within platform::RunWithLargeStack, "
              "or a deep shader can overflow this thread's stack in the driver's compile\n");
}

TEST(GfxDebug, DebugInterfacesOnADebugDevice)
{
    gputest::Device made;
    ASSERT_EQ(gputest::CreateDevice(made, D3D11_CREATE_DEVICE_DEBUG), S_OK);
    ID3D11Device* device = made.device;
    ID3D11DeviceContext* context = made.context;
    ID3D11Debug* debug = nullptr;
    // The debug interface comes from the device, and the info queue comes from the debug interface
    // rather than from the device.
    ASSERT_EQ(device->QueryInterface(IID_ID3D11Debug, reinterpret_cast<void**>(&debug)), S_OK);
    ID3D11InfoQueue* queue = nullptr;
    ASSERT_EQ(debug->QueryInterface(IID_ID3D11InfoQueue, reinterpret_cast<void**>(&queue)), S_OK);
    EXPECT_EQ(queue->SetBreakOnSeverity(D3D11_MESSAGE_SEVERITY_CORRUPTION, TRUE), S_OK);
    EXPECT_EQ(queue->SetBreakOnSeverity(D3D11_MESSAGE_SEVERITY_ERROR, TRUE), S_OK);
    // The deny list holds one message ID, so stored messages of that kind are dropped and all
    // other messages are kept.
    D3D11_MESSAGE_ID deny[1] = {D3D11_MESSAGE_ID_SETPRIVATEDATA_CHANGINGPARAMS};
    D3D11_INFO_QUEUE_FILTER filter{};
    filter.DenyList.NumIDs = 1;
    filter.DenyList.pIDList = deny;
    EXPECT_EQ(queue->AddStorageFilterEntries(&filter), S_OK);
    queue->Release();
    context->Release();
    EXPECT_EQ(device->Release(), 1u);  // the debug interface still holds the device
    EXPECT_EQ(debug->ReportLiveDeviceObjects(D3D11_RLDO_SUMMARY | D3D11_RLDO_DETAIL), S_OK);
    // This release is the last reference, so both the debug interface and the device are gone
    // after it.
    EXPECT_EQ(debug->Release(), 0u);
}

TEST_F(Gfx, ViewRangesBeyondTheTextureAreRefused)
{
    // Two slices of two levels; first and count as callers may pass them, -1 meaning all the rest.
    ID3D11Texture2D* colour =
        Texture(TextureDesc(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM)
                    .Bind(D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS)
                    .Array(2)
                    .Mips(2));
    ID3D11Texture2D* depth =
        Texture(TextureDesc(4, 4, DXGI_FORMAT_D24_UNORM_S8_UINT).Bind(D3D11_BIND_DEPTH_STENCIL).Array(2));
    ASSERT_TRUE(colour && depth);
    // With 2 slices (and 2 levels), {1, -1} means slice 1 to the end; {0xffffffff, 2} starts past
    // the end; {0xfffffffe, 3} wraps to 1 in 32-bit first + count, yet is still refused; {2, 1}
    // starts at the end; {0, 3} runs one past the end; {1, 0} asks for nothing.
    struct Case {
        UINT first, count;
        HRESULT expected;
    } cases[] = {
        {0, 2, S_OK},
        {1, UINT(-1), S_OK},
        {0xffffffffu, 2, E_INVALIDARG},
        {0xfffffffeu, 3, E_INVALIDARG},
        {2, 1, E_INVALIDARG},
        {3, UINT(-1), E_INVALIDARG},
        {0, 3, E_INVALIDARG},
        {1, 0, E_INVALIDARG},
    };
    // Each range is tried on RTV, DSV and UAV slices, then on SRV slices and SRV levels. Every
    // case expects the same result from all of them, because the colour texture has exactly 2
    // slices and 2 levels.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "first " << c.first << " count " << c.count);
        D3D11_RENDER_TARGET_VIEW_DESC rd{};
        rd.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        rd.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
        rd.Texture2DArray = {.MipSlice = 0, .FirstArraySlice = c.first, .ArraySize = c.count};
        ID3D11RenderTargetView* rtv = nullptr;
        EXPECT_EQ(device->CreateRenderTargetView(colour, &rd, &rtv), c.expected);
        if (rtv)
            rtv->Release();

        D3D11_DEPTH_STENCIL_VIEW_DESC dd{};
        dd.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
        dd.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2DARRAY;
        dd.Texture2DArray = {.MipSlice = 0, .FirstArraySlice = c.first, .ArraySize = c.count};
        ID3D11DepthStencilView* dsv = nullptr;
        EXPECT_EQ(device->CreateDepthStencilView(depth, &dd, &dsv), c.expected);
        if (dsv)
            dsv->Release();

        D3D11_UNORDERED_ACCESS_VIEW_DESC ud{};
        ud.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        ud.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2DARRAY;
        ud.Texture2DArray = {.MipSlice = 0, .FirstArraySlice = c.first, .ArraySize = c.count};
        ID3D11UnorderedAccessView* uav = nullptr;
        EXPECT_EQ(device->CreateUnorderedAccessView(colour, &ud, &uav), c.expected);
        if (uav)
            uav->Release();

        // The same ranges over slices and over levels of a shader view.
        D3D11_SHADER_RESOURCE_VIEW_DESC sd{};
        sd.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        sd.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
        // A MipLevels of -1 takes every level, so only the slice range decides the result here.
        sd.Texture2DArray = {
            .MostDetailedMip = 0, .MipLevels = UINT(-1), .FirstArraySlice = c.first, .ArraySize = c.count};
        ID3D11ShaderResourceView* srv = nullptr;
        EXPECT_EQ(device->CreateShaderResourceView(colour, &sd, &srv), c.expected);
        if (srv)
            srv->Release();
        // The same first and count now select levels over both slices; 2 levels make the expected
        // results those of the slice cases.
        sd.Texture2DArray = {.MostDetailedMip = c.first, .MipLevels = c.count, .FirstArraySlice = 0, .ArraySize = 2};
        srv = nullptr;
        EXPECT_EQ(device->CreateShaderResourceView(colour, &sd, &srv), c.expected);
        if (srv)
            srv->Release();
    }
}
