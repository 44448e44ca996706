// Shader programs, the shader objects and input layouts.
#include <cctype>
#include <cstring>
#include <string>

#include "platform/gfx/gl/device.h"
#include "platform/gfx/hlsl/hlsl_translator.h"
#include "platform/system/console.h"

namespace gfx {

// ---- Program ----------------------------------------------------------------------

Program::Program(Core& c, ShaderInfo i, GLuint program) : info(std::move(i)), core(c)
{
    // The plain program is always the front variant with mask 0; Get falls back to it.
    variants.push_back({0, program, {}});
    Resolve(variants.back());
}

// For each constant buffer, looks up the uniform block named after it with "_block", reads its
// binding and data size, and gives it a buffer of its own. Example: a driver block of 256 bytes
// with cb.size 200 gives min(16, 12) = 12 vectors, a 192-byte buffer.
void Program::Resolve(Variant& v)
{
    for (const CBufferInfo& cb : info.cbuffers) {
        GLuint index = glGetProgramResourceIndex(v.gl, GL_UNIFORM_BLOCK, (cb.uniform + "_block").c_str());
        if (index == GL_INVALID_INDEX)
            continue;  // the driver found it unused
        // Dynamic storage lets glNamedBufferSubData rewrite the buffer later; the uploaded version
        // starts at ~0 so the first upload always happens.
        const GLenum props[2] = {GL_BUFFER_BINDING, GL_BUFFER_DATA_SIZE};
        GLint values[2] = {0, 0};
        glGetProgramResourceiv(v.gl, GL_UNIFORM_BLOCK, index, 2, props, 2, nullptr, values);
        GLsizei vectors = std::min<GLsizei>(values[1] / 16, GLsizei(cb.size / 16));
        if (vectors <= 0)
            continue;
        GLuint buffer = 0;
        glCreateBuffers(1, &buffer);
        glNamedBufferStorage(buffer, GLsizeiptr(vectors) * 16, nullptr, GL_DYNAMIC_STORAGE_BIT);
        v.constants.push_back({cb.slot, GLuint(values[0]), buffer, vectors, ~0ull, {}});
    }
}

// A miss builds and links a new sRGB variant; a failure returns the plain variant without storing
// anything, so a later call with the same mask tries again.
Program::Variant& Program::Get(std::uint32_t srgbMask)
{
    for (Variant& v : variants)
        if (v.srgbMask == srgbMask)
            return v;
    // The translator writes the encode into the shader (the driver's own
    // encode on write may be off by one step; llvmpipe's is).
    std::string glsl;
    GLuint gl = 0;
    if (MakeSrgbVariant(info, srgbMask, glsl)) {
        std::string log;
        gl = core.LinkProgram(Stage::Pixel, glsl, log);
    }
    if (!gl)
        return variants.front();
    variants.push_back({srgbMask, gl, {}});
    Resolve(variants.back());
    return variants.back();
}

// Each program and its block buffers are removed from the cache before deletion, with the core's
// context current for the GL calls.
Program::~Program()
{
    core.MakeCurrent();
    for (Variant& v : variants) {
        core.cache.ForgetProgram(v.gl);
        glDeleteProgram(v.gl);
        for (Constants& k : v.constants) {
            core.cache.ForgetBuffer(k.buffer);
            glDeleteBuffers(1, &k.buffer);
        }
    }
}

// ---- shaders ----------------------------------------------------------------------

std::unique_ptr<Program> DeviceImpl::MakeProgram(Stage stage, const void* code, SIZE_T size, HRESULT& hr)
{
    // Checks run in order, each refusing with its own hr: bytecode format, stage, uniform-block
    // limits, then link; the limits check needs no link, so an oversized shader costs no compile.
    ShaderInfo info;
    const char* call = stage == Stage::Vertex  ? "CreateVertexShader"
                       : stage == Stage::Pixel ? "CreatePixelShader"
                                               : "CreateComputeShader";
    if (!DeserializeShaderInfo(code, size, info)) {
        hr = Refuse(core->debug, call, "pShaderBytecode", "is not shader bytecode of this layer");
        return nullptr;
    }
    if (info.stage != stage) {
        hr = Refuse(core->debug, call, "pShaderBytecode", "is the bytecode of a shader of another stage");
        return nullptr;
    }
    core->MakeCurrent();
    if (std::string refusal = BlockLimitRefusal(info, core->LimitsOf(stage)); !refusal.empty()) {
        if (core->debug)
            ConsoleErrorPrintf("D3D11 ERROR: shader creation failed: %s\n", refusal.c_str());
        hr = E_INVALIDARG;
        return nullptr;
    }
    // A precompiled program is taken when there is one; only otherwise is the GLSL linked here.
    GLuint program = core->TakePrecompiled(stage, info.glsl);
    if (!program) {
        std::string log;
        program = core->LinkProgram(stage, info.glsl, log);
        if (!program) {
            if (core->debug)
                ConsoleErrorPrintf("D3D11 ERROR: shader creation failed: %s\n", log.c_str());
            hr = E_INVALIDARG;
            return nullptr;
        }
    }
    hr = S_OK;
    return std::make_unique<Program>(*core, std::move(info), program);
}

// With out null the shader is still built and checked, then freed by its unique_ptr, returning
// S_FALSE for bytecode that passes.
template <class Impl, class Interface>
HRESULT DeviceImpl::CreateShader(Stage stage, const void* code, SIZE_T size, Interface** out)
{
    if (out)
        *out = nullptr;
    HRESULT hr;
    auto program = MakeProgram(stage, code, size, hr);
    if (!program)
        return hr;
    if (!out)
        return S_FALSE;
    *out = new Impl(core, std::move(program));
    return S_OK;
}

HRESULT DeviceImpl::CreateVertexShader(const void* code, SIZE_T size, ID3D11ClassLinkage*, ID3D11VertexShader** out)
{
    return CreateShader<VertexShaderImpl>(Stage::Vertex, code, size, out);
}

HRESULT DeviceImpl::CreatePixelShader(const void* code, SIZE_T size, ID3D11ClassLinkage*, ID3D11PixelShader** out)
{
    return CreateShader<PixelShaderImpl>(Stage::Pixel, code, size, out);
}

HRESULT DeviceImpl::CreateComputeShader(const void* code, SIZE_T size, ID3D11ClassLinkage*, ID3D11ComputeShader** out)
{
    return CreateShader<ComputeShaderImpl>(Stage::Compute, code, size, out);
}

// ---- input layouts ----------------------------------------------------------------

HRESULT DeviceImpl::CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* code,
                                      SIZE_T size, ID3D11InputLayout** out)
{
    if (out)
        *out = nullptr;
    const char* call = "CreateInputLayout";
    if (count && !elements)
        return Refuse(core->debug, call, "pInputElementDescs", "is null: NumElements is above 0");
    ShaderInfo info;
    if (!DeserializeShaderInfo(code, size, info) || info.stage != Stage::Vertex)
        return Refuse(core->debug, call, "pShaderBytecodeWithInputSignature",
                      "is not vertex-shader bytecode of this layer");
    core->MakeCurrent();
    // The layout is created before validation, so each refusal path releases it through refuse.
    auto* layout = new InputLayoutImpl(core);
    glCreateVertexArrays(1, &layout->vao);
    // Running end offset per slot for D3D11_APPEND_ALIGNED_ELEMENT. Example: a 12-byte format
    // appended in slot 0 sits at 0, and the next appended element in slot 0 sits at 12.
    UINT nextOffset[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
    for (UINT i = 0; i < count; ++i) {
        const D3D11_INPUT_ELEMENT_DESC& e = elements[i];
        const FormatInfo* f = FindFormat(e.Format);
        auto refuse = [&](const char* field, const char* reason) {
            layout->Release();
            return Refuse(core->debug, call, "pInputElementDescs[" + std::to_string(i) + "]." + field, reason);
        };
        if (!f)
            return refuse("Format", "is not a format this layer knows");
        if (f->depth)
            return refuse("Format", "is a depth format: a vertex element takes a colour format");
        if (e.InputSlot >= D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT)
            return refuse("InputSlot", "is 32 or more: there are 32 vertex-buffer slots");
        if (!e.SemanticName)
            return refuse("SemanticName", "is null: an element needs a semantic");
        UINT offset =
            e.AlignedByteOffset == D3D11_APPEND_ALIGNED_ELEMENT ? nextOffset[e.InputSlot] : e.AlignedByteOffset;
        // Updated before the SV_ and unread checks below, so skipped elements still take their
        // space in the slot.
        nextOffset[e.InputSlot] = offset + f->bytes;
        std::string semantic = e.SemanticName;
        for (char& ch : semantic)
            ch = char(std::toupper((unsigned char)ch));
        if (semantic.rfind("SV_", 0) == 0)
            continue;
        const SignatureParam* input = nullptr;
        // With no break, the last matching input wins.
        for (const SignatureParam& p : info.inputs)
            if (p.systemValue == D3D_NAME_UNDEFINED && p.semantic == semantic && p.index == e.SemanticIndex)
                input = &p;
        if (!input)
            continue;  // the shader does not read it
        GLuint loc = input->location;
        GLint components = 0;
        switch (f->format) {
        case GL_RED:
        case GL_RED_INTEGER: components = 1; break;
        case GL_RG:
        case GL_RG_INTEGER: components = 2; break;
        case GL_RGB:
        case GL_RGB_INTEGER: components = 3; break;
        default: components = 4; break;
        }
        // Integer formats and float or half-float types stay as they are; other types, such as
        // unsigned-byte colours, are normalized to 0..1 or -1..1.
        bool normalized = !f->integer && f->type != GL_FLOAT && f->type != GL_HALF_FLOAT;
        bool shaderInteger = input->componentType != D3D_REGISTER_COMPONENT_FLOAT32;
        // Only integer data read by an integer input keeps integer form; integer data read by a
        // float input goes through glVertexArrayAttribFormat and arrives as unnormalized floats.
        if (f->integer && shaderInteger)
            glVertexArrayAttribIFormat(layout->vao, loc, components, f->type, offset);
        else
            glVertexArrayAttribFormat(layout->vao, loc, components, f->type, normalized ? GL_TRUE : GL_FALSE, offset);
        glVertexArrayAttribBinding(layout->vao, loc, e.InputSlot);
        glEnableVertexArrayAttrib(layout->vao, loc);
        // The divisor belongs to the slot, so the last element read in a slot sets it for all of
        // that slot's elements.
        glVertexArrayBindingDivisor(layout->vao, e.InputSlot,
                                    e.InputSlotClass == D3D11_INPUT_PER_INSTANCE_DATA ? e.InstanceDataStepRate : 0);
        // Only slots with an element the shader reads are marked.
        layout->slotsUsed |= 1u << e.InputSlot;
    }
    // Validation only: the complete layout is built, then released.
    if (!out) {
        layout->Release();
        return S_FALSE;
    }
    *out = layout;
    return S_OK;
}

// The cache's vertex array is switched to the empty one before deletion, so the cache does not
// keep a deleted name bound.
InputLayoutImpl::~InputLayoutImpl()
{
    core_->MakeCurrent();
    core_->cache.BindVertexArray(core_->emptyVao);
    glDeleteVertexArrays(1, &vao);
}

}  // namespace gfx
