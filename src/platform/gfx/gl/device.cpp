// The device: a GL 4.5 core context and the objects made on it.
#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gfx/gl/context.h"
#include "platform/gfx/gl/device.h"
#include "platform/gfx/hlsl/hlsl_translator.h"
#include "platform/system/console.h"
#include "platform/system/large_stack.h"
#include "platform/window/native_window.h"

namespace gfx {

namespace {
// Scans /proc/self/status for the TracerPid line, which holds a nonzero process id while a tracer
// is attached. If the file cannot be opened or has no such line, the answer is false; if the line
// appears more than once, the last one wins.
bool DebuggerAttached()
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return false;
    char line[256];
    bool attached = false;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "TracerPid:", 10) == 0)
            attached = std::atoi(line + 10) != 0;
    std::fclose(f);
    return attached;
}

// GL debug callback that NewDevice installs with the device's Core as the user pointer.
// Notifications are dropped. Messages of type error print as ERROR and every other type prints as
// WARNING. An error breaks when breakOnError is set. Any other message breaks only when
// breakOnCorruption is set and its severity is high.
void GLAPIENTRY DebugMessage(GLenum, GLenum type, GLuint, GLenum severity, GLsizei, const GLchar* message,
                             const void* user)
{
    if (severity == GL_DEBUG_SEVERITY_NOTIFICATION)
        return;
    bool error = type == GL_DEBUG_TYPE_ERROR;
    ConsoleErrorPrintf("D3D11 %s: %s\n", error ? "ERROR" : "WARNING", message);
    const Core* core = static_cast<const Core*>(user);
    bool wantsBreak = error ? core->breakOnError : core->breakOnCorruption && severity == GL_DEBUG_SEVERITY_HIGH;
    // SIGTRAP is raised only when a debugger is attached, because with no tracer its default
    // action would end the process.
    if (wantsBreak && DebuggerAttached())
        std::raise(SIGTRAP);
}
}  // namespace

namespace {

// The translator's driver check: compiles and links the GLSL when this device's
// context is current and keeps the program for the Create*Shader call that
// normally follows.
DriverVerdict Precompile(Core* core, const ShaderInfo& info)
{
    DriverVerdict verdict;
    // When another context is current, or the device is gone, the verdict goes back
    // default-constructed and unchecked, and nothing is compiled.
    if (Core::Current() != core || !core->device)
        return verdict;
    verdict.checked = true;
    // The uniform-block limits are checked before any driver compile, so an oversized constant
    // buffer fails with the named refusal rather than a link log.
    verdict.refusal = BlockLimitRefusal(info, core->LimitsOf(info.stage));
    if (!verdict.refusal.empty()) {
        verdict.ok = false;
        return verdict;
    }
    GLuint program = core->LinkProgram(info.stage, info.glsl, verdict.log);
    verdict.ok = program != 0;
    if (verdict.ok) {
        // At most 8 linked programs wait for their Create*Shader. A ninth success deletes the
        // oldest program and drops its entry, so shaders that are compiled but never created do
        // not hold GL programs without bound.
        constexpr std::size_t kKeep = 8;
        if (core->precompiled.size() >= kKeep) {
            glDeleteProgram(core->precompiled.front().program);
            core->precompiled.erase(core->precompiled.begin());
        }
        core->precompiled.push_back({info.stage, info.glsl, program});
    }
    return verdict;
}

}  // namespace

// ---- debug interfaces ---------------------------------------------------------------

namespace {

// Holds a device reference for its whole life, so the device outlives every debug object handed
// out.
class DebugImpl final : public Object<ID3D11Debug> {
public:
    explicit DebugImpl(DeviceImpl* device) : device_(device) { device_->AddRef(); }
    ~DebugImpl() override { device_->Release(); }
    bool Matches(REFIID riid) override { return riid == IID_ID3D11Debug; }
    HRESULT QueryInterface(REFIID riid, void** out) override;
    HRESULT ReportLiveDeviceObjects(D3D11_RLDO_FLAGS) override
    {
        // The reference count is read as AddRef's result minus one, and the following Release
        // undoes that AddRef.
        ConsoleErrorPrintf("D3D11: live device %p, %u references, %llu objects\n", static_cast<void*>(device_),
                           unsigned(device_->AddRef() - 1),
                           static_cast<unsigned long long>(device_->core->liveObjects));
        device_->Release();
        return S_OK;
    }

private:
    DeviceImpl* device_;
};

class InfoQueueImpl final : public Object<ID3D11InfoQueue> {
public:
    explicit InfoQueueImpl(DeviceImpl* device) : device_(device) { device_->AddRef(); }
    ~InfoQueueImpl() override { device_->Release(); }
    bool Matches(REFIID riid) override { return riid == IID_ID3D11InfoQueue; }
    // Only the error and corruption severities are stored, for DebugMessage to read; other
    // severities are accepted and ignored.
    HRESULT SetBreakOnSeverity(D3D11_MESSAGE_SEVERITY severity, BOOL enable) override
    {
        if (severity == D3D11_MESSAGE_SEVERITY_ERROR)
            device_->core->breakOnError = enable;
        if (severity == D3D11_MESSAGE_SEVERITY_CORRUPTION)
            device_->core->breakOnCorruption = enable;
        return S_OK;
    }
    HRESULT AddStorageFilterEntries(D3D11_INFO_QUEUE_FILTER* filter) override
    {
        // A null filter is refused. A non-null filter succeeds, but nothing is stored.
        return filter ? S_OK
                      : Refuse(device_->core->debug, "AddStorageFilterEntries", "pFilter",
                               "is null: there are no entries to add");
    }

private:
    DeviceImpl* device_;
};

// Each query for the info queue makes a new InfoQueueImpl, which holds its own device reference;
// every other identifier goes to the base class.
HRESULT DebugImpl::QueryInterface(REFIID riid, void** out)
{
    if (out && riid == IID_ID3D11InfoQueue) {
        *out = static_cast<ID3D11InfoQueue*>(new InfoQueueImpl(device_));
        return S_OK;
    }
    return Object<ID3D11Debug>::QueryInterface(riid, out);
}

}  // namespace

// ---- DeviceImpl ---------------------------------------------------------------------

DeviceImpl::DeviceImpl(std::shared_ptr<Core> c, UINT flags) : core(std::move(c)), flags_(flags)
{
    // The back pointer is set before the driver check is registered, because Precompile reads
    // core->device to decide whether to compile.
    core->device = this;
    if (core->debug)
        ++g_debugDevices;
    context = NewContext(*this);
    Core* raw = core.get();
    // The lambda captures the raw Core rather than the shared pointer. The destructor unregisters
    // it with ClearDriverCheck before anything else is torn down.
    SetDriverCheck(this, [raw](const ShaderInfo& info) { return Precompile(raw, info); });
}

DeviceImpl::~DeviceImpl()
{
    ClearDriverCheck(this);
    // The context is made current first, so the context's GL objects are deleted on this context.
    core->MakeCurrent();
    DeleteContext(context);
    core->device = nullptr;
    if (core->debug)
        --g_debugDevices;
}

HRESULT DeviceImpl::QueryInterface(REFIID riid, void** out)
{
    // ID3D11Debug is offered only on debug devices. *out is nulled first, so a refusal leaves null
    // behind.
    if (out && riid == IID_ID3D11Debug) {
        *out = nullptr;
        if (!core->debug)
            return E_NOINTERFACE;
        *out = static_cast<ID3D11Debug*>(new DebugImpl(this));
        return S_OK;
    }
    return Object<ID3D11Device>::QueryInterface(riid, out);
}

void DeviceImpl::GetImmediateContext(ID3D11DeviceContext** out)
{
    // A null out pointer is ignored. Otherwise the caller receives one added reference to the
    // immediate context.
    if (!out)
        return;
    *out = ContextInterface(context);
    (*out)->AddRef();
}

HRESULT DeviceImpl::CheckMultisampleQualityLevels(DXGI_FORMAT format, UINT count, UINT* levels)
{
    const char* call = "CheckMultisampleQualityLevels";
    if (!levels)
        return Refuse(core->debug, call, "pNumQualityLevels", "is null: there is nowhere to put the count");
    *levels = 0;
    const FormatInfo* f = FindFormat(format);
    if (!f)
        return Refuse(core->debug, call, "Format", "is not a format this layer knows");
    core->MakeCurrent();
    GLint maxSamples = 0;
    glGetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, StorageFormat(*f, 0), GL_SAMPLES, 1, &maxSamples);
    // A count of 1 always gives one level. A count above 1 needs the driver's GL_SAMPLES maximum
    // for that storage format: with a maximum of 8, a count of 4 gives 1 and a count of 16 gives
    // 0. A count of 0 gives 0, and every one of these cases still returns S_OK.
    if (count == 1 || (count > 1 && GLint(count) <= maxSamples))
        *levels = 1;
    return S_OK;
}

// ---- creation ---------------------------------------------------------------------

bool DebugWanted(UINT flags)
{
    // Debugging is on with the creation flag, or when the variable is exactly "1"; values such as
    // "true" or "2" leave it off.
    const char* env = std::getenv("QUORVELAN_D3D11_DEBUG");
    return (flags & D3D11_CREATE_DEVICE_DEBUG) || (env && std::strcmp(env, "1") == 0);
}

DeviceImpl* NewDevice(const char* call, SDL_Window* window, bool ownsWindow, UINT flags, HRESULT& hr)
{
    // hr starts as E_FAIL, so every early null return that does not go through Refuse still
    // reports a failure.
    hr = E_FAIL;
    if (!window || !(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) {
        hr = Refuse(DebugWanted(flags), call, "pSwapChainDesc->OutputWindow",
                    "is not an OpenGL window: the device draws with OpenGL");
        return nullptr;
    }
    // The driver compiles a shader where it is first drawn, recursing as deep
    // as the shader's longest chain of dependent values: on an ordinary
    // thread's 8 MB a generated shader ends the process inside the driver.
    if (!platform::OnLargeStack())
        ConsoleErrorPrintf("D3D11: %s is called off the large stack: draw from within platform::RunWithLargeStack, "
                           "or a deep shader can overflow this thread's stack in the driver's compile\n",
                           call);
    EnsureCompilerProcess();
    SDL_GLContext gl = SDL_GL_CreateContext(window);
    // When the context cannot be made, an owned window is destroyed here.
    if (!gl) {
        ConsoleErrorPrintf("D3D11: no GL context: %s\n", SDL_GetError());
        if (ownsWindow)
            SDL_DestroyWindow(window);
        return nullptr;
    }
    auto core = std::make_shared<Core>(window, gl, ownsWindow);
    if (epoxy_gl_version() < 45) {
        // epoxy_gl_version gives major times ten plus minor, so a 4.3 context reads 43 and prints
        // as "4.3".
        ConsoleErrorPrintf("D3D11: OpenGL 4.5 is needed, the context offers %d.%d\n", epoxy_gl_version() / 10,
                           epoxy_gl_version() % 10);
        return nullptr;
    }
    core->debug = DebugWanted(flags);
    if (core->debug) {
        glEnable(GL_DEBUG_OUTPUT);
        // The Core is the callback's user pointer, and DebugMessage reads the break flags from it.
        glDebugMessageCallback(DebugMessage, core.get());
    }
    // Direct3D's conventions: row 0 at the top, clip depth 0..1.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    glEnable(GL_PROGRAM_POINT_SIZE);
    // These capabilities are enabled through the cache so that its slots record them and later
    // identical calls issue no GL call.
    core->cache.Enable(GL_FRAMEBUFFER_SRGB, true);
    core->cache.Enable(GL_MULTISAMPLE, true);
    for (Stage stage : {Stage::Pixel, Stage::Vertex, Stage::Compute})
        core->LimitsOf(stage) = QueryBlockLimits(stage);
    glCreateProgramPipelines(1, &core->pipeline);
    glBindProgramPipeline(core->pipeline);
    // The cache's pipeline is set here, because every UseProgramStages call goes to this pipeline
    // object.
    core->cache.pipeline = core->pipeline;
    glCreateVertexArrays(1, &core->emptyVao);
    // A core profile draws only with a vertex array bound, so an empty one stays bound when no
    // input layout supplies another.
    core->cache.BindVertexArray(core->emptyVao);
    glCreateSamplers(1, &core->defaultSampler);
    ApplySamplerDesc(core->defaultSampler, DefaultSamplerDesc());
    // An alignment of 1 lets rows of any byte width upload and read back tightly packed.
    core->cache.PixelStore(GL_UNPACK_ALIGNMENT, 1);
    core->cache.PixelStore(GL_PACK_ALIGNMENT, 1);
    hr = S_OK;
    return new DeviceImpl(core, flags);
}

HRESULT CheckCreationArguments(const char* call, UINT flags, IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType,
                               const D3D_FEATURE_LEVEL* featureLevels, UINT featureLevelCount)
{
    if (adapter)
        return Refuse(DebugWanted(flags), call, "pAdapter", "is not null: only the default adapter is offered");
    if (driverType != D3D_DRIVER_TYPE_HARDWARE && driverType != D3D_DRIVER_TYPE_UNKNOWN)
        return Refuse(DebugWanted(flags), call, "DriverType",
                      "is not D3D_DRIVER_TYPE_HARDWARE or D3D_DRIVER_TYPE_UNKNOWN");
    // A null or empty feature-level list is accepted. Otherwise any one entry at or below 11.0
    // suffices: {11_1, 10_0} passes, while {11_1} alone is refused.
    bool wanted = !featureLevels || featureLevelCount == 0;
    for (UINT i = 0; featureLevels && i < featureLevelCount; ++i)
        wanted |= featureLevels[i] <= D3D_FEATURE_LEVEL_11_0;
    if (!wanted)
        return Refuse(DebugWanted(flags), call, "pFeatureLevels",
                      "names no level of 11.0 or below: the device is 11.0");
    return S_OK;
}

}  // namespace gfx

using namespace gfx;

HRESULT D3D11CreateDevice(IDXGIAdapter* pAdapter, D3D_DRIVER_TYPE DriverType, HMODULE, UINT Flags,
                          const D3D_FEATURE_LEVEL* pFeatureLevels, UINT FeatureLevels, UINT, ID3D11Device** ppDevice,
                          D3D_FEATURE_LEVEL* pFeatureLevel, ID3D11DeviceContext** ppImmediateContext)
{
    // Both outputs are nulled first, so any failure leaves them null.
    if (ppDevice)
        *ppDevice = nullptr;
    if (ppImmediateContext)
        *ppImmediateContext = nullptr;
    if (HRESULT hr =
            CheckCreationArguments("D3D11CreateDevice", Flags, pAdapter, DriverType, pFeatureLevels, FeatureLevels);
        FAILED(hr))
        return hr;
    // Video is initialized only when it has not been initialized yet.
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        ConsoleErrorPrintf("D3D11: no video: %s\n", SDL_GetError());
        return E_FAIL;
    }
    platform::ConfigureGlAttributes();
    // With no swap chain to supply a window, a hidden 16 by 16 window carries the GL context.
    SDL_Window* window = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 16, 16,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) {
        ConsoleErrorPrintf("D3D11: no window: %s\n", SDL_GetError());
        return E_FAIL;
    }
    HRESULT hr;
    // The window is passed as owned, so a failure to make the GL context destroys it.
    DeviceImpl* device = NewDevice("D3D11CreateDevice", window, true, Flags, hr);
    if (!device)
        return hr;
    if (pFeatureLevel)
        *pFeatureLevel = D3D_FEATURE_LEVEL_11_0;
    if (ppImmediateContext)
        device->GetImmediateContext(ppImmediateContext);
    // With no ppDevice, the creation reference is released at once.
    if (ppDevice)
        *ppDevice = device;
    else
        device->Release();
    return S_OK;
}
