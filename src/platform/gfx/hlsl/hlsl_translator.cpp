// HLSL -> glslang -> SPIR-V -> SPIRV-Cross -> GLSL 4.50, then the driver's
// verdict through the check a device registered.
#include "platform/gfx/hlsl/hlsl_translator.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <regex>

#include "platform/gfx/gfx_stats.h"
#include "platform/gfx/hlsl/glsl_emit.h"
#include "platform/gfx/hlsl/hlsl_includes.h"
#include "platform/gfx/hlsl/hlsl_rewrite.h"
#include "platform/gfx/hlsl/macro_limit.h"
#include "platform/gfx/hlsl/source_text.h"
#include "platform/gfx/hlsl/spirv_passes.h"
#include "platform/system/large_stack.h"

namespace gfx {

namespace {

// Guards the one-time glslang initialization and warm-up done in EnsureCompilerProcess.
std::once_flag g_processOnce;
// Timings of the most recent TranslateHlsl call, reset at its start and read by
// LastShaderCompileTimes.
ShaderCompileTimes g_lastTimes;

std::mutex g_checksMutex;
// Registered checks in registration order, keyed by owner pointer; g_checksMutex guards every
// access.
std::vector<std::pair<const void*, DriverCheck>> g_checks;

double MsSince(std::chrono::steady_clock::time_point start)
{
    // Milliseconds elapsed, as a double on the steady clock.
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Pixel, and any stage without its own case, maps to the fragment language.
EShLanguage LanguageOf(Stage stage)
{
    switch (stage) {
    case Stage::Vertex: return EShLangVertex;
    case Stage::Compute: return EShLangCompute;
    case Stage::Pixel: break;
    }
    return EShLangFragment;
}

struct FrontEnd {
    // SPIR-V words, filled only when RunGlslang gets as far as generation.
    std::vector<std::uint32_t> spirv;
    // Every message of one attempt, rewrite warnings included.
    Diagnostics diagnostics;
    std::map<std::string, std::string> texts;  // every file read, by the name the messages use
    bool rewritten = false;                    // a rewrite changed some text
    Diagnostics cuts;                          // texts cut at a zero byte: said with any failure
};

// A failed step's messages start at first: a cut text is most likely why.
bool FailWithCuts(Diagnostics& d, std::size_t first, const Diagnostics& cuts)
{
    // The insert position is clamped to the list's size, so a stale first simply appends. With
    // three messages and first 2, the cuts land before the third. The function returns false so
    // callers can return its result.
    d.insert(d.begin() + std::ptrdiff_t(std::min(first, d.size())), cuts.begin(), cuts.end());
    return false;
}

// HLSL to SPIR-V. False on failure (an error among the diagnostics says why).
bool RunGlslang(const HlslRequest& request, const std::string& sourceName, const Target& target,
                const SourceRewrite& rewrite, bool debugInfo, FrontEnd& out)
{
    EShLanguage language = LanguageOf(target.stage);
    glslang::TShader shader(language);
    // The text ends at its first zero byte, as with the real compiler's C strings.
    Diagnostics& cuts = out.cuts;
    // texts holds each text after the cut and without its byte order mark, but before any rewrite.
    std::string source = UpToNul(sourceName, request.source, cuts);
    source.erase(0, ByteOrderMarkLength(source.data(), source.size()));
    out.texts[sourceName] = source;
    // raw is the unrewritten main text handed to the includer.
    const std::string raw = source;
    Diagnostics rewritten;
    // Rewrite warnings are gathered apart and merged into the diagnostics after parsing.
    source = rewrite.Apply(sourceName, source, rewritten);
    std::string preamble;
    // Each define becomes one "#define Name Definition" line. The list ends at the first entry
    // with a null name, and a null definition defines the name as empty.
    for (const D3D_SHADER_MACRO* d = request.defines; d && d->Name; ++d)
        preamble += std::string("#define ") + d->Name + " " + (d->Definition ? d->Definition : "") + "\n";
    // Each included file is cut at its zero byte, recorded by name and rewritten just like the
    // main text.
    IncludeBridge includer(request.include, sourceName, raw, [&](const std::string& file, const std::string& included) {
        std::string text = UpToNul(file, included, cuts);
        out.texts[file] = text;
        return rewrite.Apply(file, text, rewritten);
    });
    // Macros are weighed before glslang expands them: the defines, then the
    // text with each include where it is included, read through the includer
    // that glslang is then handed.
    MacroLimit macros;
    Diagnostics tooLarge;
    // The preamble is read first so that the source's uses of the defines are weighed together
    // with them.
    macros.Read(sourceName, preamble, nullptr, tooLarge);
    macros.Read(sourceName, source, &includer, tooLarge);
    // A macro overflow stops before glslang runs, and the cuts go in front of those messages.
    if (HasErrors(tooLarge)) {
        out.diagnostics = tooLarge;
        return FailWithCuts(out.diagnostics, 0, cuts);
    }
    // Replay is called after the macro pass has read the includes through this includer and before
    // glslang is handed the includer.
    includer.Replay();
    const char* text = source.c_str();
    int length = int(source.size());
    const char* name = sourceName.c_str();
    shader.setStringsWithLengthsAndNames(&text, &length, &name, 1);
    if (!preamble.empty())
        shader.setPreamble(preamble.c_str());
    shader.setEntryPoint(request.entry.c_str());
    // HLSL input for an OpenGL client with GLSL 4.50 semantics, producing SPIR-V 1.0.
    shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientOpenGL, 100);
    shader.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    shader.setHlslIoMapping(true);
    // This enables the HLSL semantic decorations that TranslateToGlsl reads to name signature
    // parameters.
    shader.setEnvTargetHlslFunctionality1();
    // Automatic mapping gives every interface variable a location and every resource a binding
    // before SPIRV-Cross reads them.
    shader.setAutoMapLocations(true);
    shader.setAutoMapBindings(true);
    // EShMsgHlslOffsets packs constant-buffer members by HLSL's rules rather than GLSL's.
    auto rules = EShMessages(EShMsgReadHlsl | EShMsgSpvRules | EShMsgHlslOffsets);
    // Default version 100, not forward-compatible.
    bool parsed = shader.parse(GetDefaultResources(), 100, false, rules, includer);
    Diagnostics& d = out.diagnostics;
    out.rewritten = !rewritten.empty();
    // A file included twice (behind a guard) is rewritten twice: one warning says enough.
    for (const Diagnostic& w : rewritten)
        if (std::none_of(d.begin(), d.end(),
                         [&](const Diagnostic& x) { return x.file == w.file && x.line == w.line && x.text == w.text; }))
            d.push_back(w);
    // first marks where the parse log starts, so cuts land after the rewrite warnings and ahead of
    // the parse messages.
    std::size_t first = d.size();
    ParseGlslangLog(shader.getInfoLog(), sourceName, d);
    includer.Explain(d);
    // A failed parse whose log holds no error still gets one, so the caller always has a reason.
    if (!parsed) {
        if (!HasErrors(Diagnostics(d.begin() + std::ptrdiff_t(first), d.end())))
            AddError(d, sourceName, "HLSL front end failed");
        return FailWithCuts(d, first, cuts);
    }
    glslang::TProgram program;
    program.addShader(&shader);
    // mapIO runs only after a successful link, and either one failing takes the link error path.
    bool linked = program.link(rules) && program.mapIO();
    first = d.size();
    ParseGlslangLog(program.getInfoLog(), sourceName, d);
    if (!linked) {
        if (!HasErrors(Diagnostics(d.begin() + std::ptrdiff_t(first), d.end())))
            AddError(d, sourceName, "HLSL link failed");
        return FailWithCuts(d, first, cuts);
    }
    spv::SpvBuildLogger logger;
    glslang::SpvOptions options;
    options.generateDebugInfo = debugInfo;
    // The optimizer is off, so RunHlslPasses later works on unoptimized words.
    options.disableOptimizer = true;
    glslang::GlslangToSpv(*program.getIntermediate(language), out.spirv, &logger, &options);
    // An empty word vector is the only failure signal checked here; the logger's text becomes the
    // error.
    if (out.spirv.empty()) {
        first = d.size();
        AddError(d, sourceName, "SPIR-V generation failed: " + logger.getAllMessages());
        return FailWithCuts(d, first, cuts);
    }
    return true;
}

// What Direct3D accepts with a warning and glslang refuses, found in
// glslang's errors: adds to rewrite what another attempt should change.
bool PlanRewrite(const FrontEnd& attempt, SourceRewrite& rewrite)
{
    // Matches glslang's message for a call with no matching overload and captures the function
    // name.
    static const std::regex overload("'([A-Za-z_][A-Za-z0-9_]*)' : no matching overloaded function found.*");
    bool more = false;
    for (const Diagnostic& d : attempt.diagnostics) {
        if (d.severity != Severity::Error)
            continue;
        std::smatch m;
        if (std::regex_match(d.text, m, overload)) {
            // Each planned truncation is keyed by file, line and function. TruncatableParameters
            // decides whether the function allows it and fills scalar.
            SourceRewrite::Call call{d.file, d.line, m[1], {}};
            std::vector<std::string> texts;
            for (const auto& text : attempt.texts)
                texts.push_back(text.second);
            // The error is skipped when it names a file never read, when the function cannot be
            // truncated, or when the same call is already planned, so retries never repeat a plan.
            if (!attempt.texts.count(d.file) || !TruncatableParameters(texts, call.function, call.scalar) ||
                rewrite.truncate.count(call))
                continue;
            rewrite.truncate.insert(call);
            more = true;
        }
    }
    // Returns true only when something new was planned, which is what lets TranslateHlsl try
    // again.
    return more;
}

void AppendHint(Diagnostic& d, const std::string& hint)
{
    // Trailing spaces are trimmed first, so "'i' : unknown variable " becomes "'i' : unknown
    // variable (hint)".
    while (!d.text.empty() && d.text.back() == ' ')
        d.text.pop_back();
    d.text += " (" + hint + ")";
}

// Where no rewrite helped, the error says what to change.
void AddHints(FrontEnd& attempt)
{
    static const std::regex unknown("'([A-Za-z_][A-Za-z0-9_]*)' : unknown variable.*");
    static const std::regex overload("'([A-Za-z_][A-Za-z0-9_]*)' : no matching overloaded function found.*");
    // Each error gets at most one hint, and the first source text that matches decides it.
    for (Diagnostic& d : attempt.diagnostics) {
        if (d.severity != Severity::Error)
            continue;
        std::smatch m;
        std::string text = d.text;
        if (std::regex_match(text, m, unknown)) {
            std::string name = m[1];
            for (const auto& t : attempt.texts)
                if (DeclaresLoopVariable(t.second, name)) {
                    AppendHint(d, "a for loop's variable used after the loop: declare " + name + " before the loop");
                    break;
                }
        } else if (std::regex_match(text, m, overload)) {
            std::string name = m[1];
            for (const auto& t : attempt.texts)
                if (HasScalarParameter(t.second, name)) {
                    AppendHint(d, "to pass one component of a vector to a scalar parameter, write .x");
                    break;
                }
        }
    }
}

// The one place where SPIR-V words go from glslang to SPIRV-Cross.
bool SpirvToGlsl(std::vector<std::uint32_t> spirv, const Target& target, const GlslOptions& options, ShaderInfo& info,
                 Diagnostics& diagnostics, const std::string& sourceName)
{
    std::string passError;
    // The passes change the words in place, and their error string becomes the only diagnostic.
    if (!RunHlslPasses(spirv, &passError)) {
        AddError(diagnostics, sourceName, passError);
        return false;
    }
    // The processed words are kept in the record so that MakeSrgbVariant can translate them again
    // later.
    info.spirv = spirv;
    return TranslateToGlsl(std::move(spirv), target, options, info, diagnostics, sourceName);
}

// Runs a step of the translation on a large stack. A step that runs out of
// memory fails with an error instead of ending the program.
bool OnLargeStack(Diagnostics& diagnostics, const std::string& sourceName, const std::function<bool()>& step)
{
    bool ok = false;
    try {
        // Only std::bad_alloc leaving the step is caught; other exceptions pass on to the caller.
        platform::RunWithLargeStack([&] { ok = step(); });
    } catch (const std::bad_alloc&) {
        AddError(diagnostics, sourceName, "out of memory while translating the shader");
        ok = false;
    }
    return ok;
}

DriverVerdict CheckOnDriver(const ShaderInfo& info)
{
    // Checks are copied under the lock, latest registration first, and called after the lock is
    // released. A check can therefore register or clear checks without blocking on the
    // non-recursive mutex.
    std::vector<DriverCheck> checks;
    {
        std::lock_guard<std::mutex> lock(g_checksMutex);
        for (auto it = g_checks.rbegin(); it != g_checks.rend(); ++it)
            checks.push_back(it->second);
    }
    for (const DriverCheck& check : checks) {
        DriverVerdict v = check(info);
        // The first check that reports it ran decides the verdict. If none does, a
        // default-constructed verdict is returned.
        if (v.checked)
            return v;
    }
    return {};
}

}  // namespace

void SetDriverCheck(const void* owner, DriverCheck check)
{
    std::lock_guard<std::mutex> lock(g_checksMutex);
    // Registering again for the same owner replaces its check in place, keeping its position in
    // the order.
    for (auto& c : g_checks)
        if (c.first == owner) {
            c.second = std::move(check);
            return;
        }
    g_checks.emplace_back(owner, std::move(check));
}

void ClearDriverCheck(const void* owner)
{
    std::lock_guard<std::mutex> lock(g_checksMutex);
    // Removes only that owner's entry; an unknown owner changes nothing.
    for (auto it = g_checks.begin(); it != g_checks.end(); ++it)
        if (it->first == owner) {
            g_checks.erase(it);
            return;
        }
}

HlslResult TranslateHlsl(const HlslRequest& request)
{
    // Initialization happens on the first call, and the previous call's timings are discarded.
    EnsureCompilerProcess();
    g_lastTimes = {};
    HlslResult result;
    Diagnostics& diagnostics = result.diagnostics;
    const std::string sourceName = request.sourceName.empty() ? "memory" : request.sourceName;
    // Success needs both a produced shader and no error anywhere. A failure that has no error yet
    // gets "no code generated".
    auto finish = [&](bool produced) {
        result.ok = produced && !HasErrors(diagnostics);
        if (!result.ok && !HasErrors(diagnostics))
            AddError(diagnostics, sourceName, "no code generated");
        return result;
    };

    Target target;
    // Target, source and entry point are checked in that order, and each one fails before any
    // translation starts.
    if (!ParseTarget(request.target.c_str(), target)) {
        AddError(diagnostics, sourceName, "unsupported target '" + request.target + "'");
        return finish(false);
    }
    if (request.sourceMissing) {
        AddError(diagnostics, sourceName, "no source text");
        return finish(false);
    }
    if (request.entry.empty()) {
        AddError(diagnostics, sourceName, "no entry point");
        return finish(false);
    }

    // Everything up to the GLSL recurses as deep as the text nests (a generated
    // expression of thousands of terms): it runs on a large stack. The driver's
    // check needs this thread's context and runs here.
    SourceRewrite rewrite;
    Diagnostics cuts;
    bool ok = OnLargeStack(diagnostics, sourceName, [&] {
        auto t0 = std::chrono::steady_clock::now();
        // Loop rewrites are on from the first attempt; further rewrites are planned from each
        // failure.
        rewrite.loops = true;
        FrontEnd front;
        bool done = false;
        // At most four glslang runs. Each starts from a fresh FrontEnd and stops on success or
        // when PlanRewrite finds nothing new.
        for (int attempt = 0; attempt < 4; ++attempt) {
            front = FrontEnd();
            done = RunGlslang(request, sourceName, target, rewrite, false, front);
            if (done || !PlanRewrite(front, rewrite))
                break;
        }
        // If a rewrite changed the text and the run still failed, the text is tried once as
        // written. If that passes, its empty rewrite is kept so the later line-directive pass
        // parses the same text.
        if (!done && front.rewritten) {
            // A rewrite must never cost a shader that glslang takes as it is.
            SourceRewrite plain;
            FrontEnd asWritten;
            if (RunGlslang(request, sourceName, target, plain, false, asWritten)) {
                rewrite = plain;
                front = std::move(asWritten);
                done = true;
            }
        }
        g_lastTimes.glslang = MsSince(t0);
        // Hints are added only to a failed front end's messages, before those messages are copied
        // out.
        if (!done)
            AddHints(front);
        diagnostics.insert(diagnostics.end(), front.diagnostics.begin(), front.diagnostics.end());
        if (!done)
            return false;

        auto t1 = std::chrono::steady_clock::now();
        // cuts is kept outside the step so that the driver failure path below can still report it.
        cuts = front.cuts;
        const std::size_t first = diagnostics.size();
        // SpirvToGlsl's messages start at first, which is where the cuts go if it fails.
        done = SpirvToGlsl(std::move(front.spirv), target, {}, result.info, diagnostics, sourceName);
        g_lastTimes.spirvCross = MsSince(t1);
        return done || FailWithCuts(diagnostics, first, cuts);
    });
    if (!ok)
        return finish(false);

    auto t2 = std::chrono::steady_clock::now();
    // The driver check runs on this thread, outside the large stack.
    DriverVerdict verdict = CheckOnDriver(result.info);
    // A refusal is reported as given, without a second translation.
    if (verdict.checked && !verdict.refusal.empty()) {
        AddError(diagnostics, sourceName, verdict.refusal);
        g_lastTimes.driver = MsSince(t2);
        return finish(false);
    }
    if (verdict.checked && !verdict.ok) {
        // Find the HLSL line: translate again with line directives and let the
        // driver report against those.
        std::string located = verdict.log;
        // The second translation uses debug info, line directives and the same rewrite. Its
        // messages are discarded, and only the driver log is used.
        FrontEnd lined;
        ShaderInfo linedInfo;
        Diagnostics ignored;
        GlslOptions options;
        options.lineDirectives = true;
        if (OnLargeStack(ignored, sourceName, [&] {
                return RunGlslang(request, sourceName, target, rewrite, true, lined) &&
                       SpirvToGlsl(std::move(lined.spirv), target, options, linedInfo, ignored, sourceName);
            })) {
            DriverVerdict again = CheckOnDriver(linedInfo);
            // The located log replaces the first one only if this translation also reached the
            // driver and failed there; otherwise the log without line mapping is parsed.
            if (again.checked && !again.ok)
                located = again.log;
        }
        // Cuts are appended ahead of the driver's messages.
        FailWithCuts(diagnostics, diagnostics.size(), cuts);
        ParseDriverLog(located, sourceName, diagnostics);
        g_lastTimes.driver = MsSince(t2);
        return finish(false);
    }
    g_lastTimes.driver = MsSince(t2);

    // Applies only after the driver accepted the shader. Any warning collected so far, rewrite
    // warnings included, fails it.
    if (request.warningsAreErrors && HasSeverity(diagnostics, Severity::Warning)) {
        AddError(diagnostics, sourceName, "warnings treated as errors");
        return finish(false);
    }
    return finish(true);
}

bool MakeSrgbVariant(const ShaderInfo& info, std::uint32_t srgbMask, std::string& glsl)
{
    // Needs the SPIR-V kept by a successful TranslateHlsl; a record without it cannot produce a
    // variant.
    if (info.spirv.empty())
        return false;
    ShaderInfo variant;
    Diagnostics ignored;
    GlslOptions options;
    options.srgbMask = srgbMask;
    if (!OnLargeStack(ignored, "variant", [&] {
            // The target is rebuilt from the record's version, and the words are copied because
            // the record is const. Only the variant's GLSL is kept.
            return TranslateToGlsl(info.spirv, TargetOfRecord(info), options, variant, ignored, "variant");
        }))
        return false;
    glsl = std::move(variant.glsl);
    return true;
}

void EnsureCompilerProcess()
{
    // call_once makes concurrent first calls wait for a single initialization.
    std::call_once(g_processOnce, [] {
        glslang::InitializeProcess();
        // glslang builds its built-in symbol tables at the first parse of each
        // stage; pay for that here rather than in the first real compilation.
        const char* warm[][3] = {{"float4 p() : SV_TARGET { return 0; }", "p", "ps_5_0"},
                                 {"float4 v(float4 x : POSITION) : SV_POSITION { return x; }", "v", "vs_5_0"},
                                 {"[numthreads(1, 1, 1)] void c() {}", "c", "cs_5_0"}};
        // The warm-up calls RunGlslang directly rather than TranslateHlsl, so it never re-enters
        // this call_once and leaves the timings alone. Its results are discarded.
        for (const auto& w : warm) {
            HlslRequest r;
            r.source = w[0];
            r.entry = w[1];
            r.target = w[2];
            Target t;
            ParseTarget(w[2], t);
            FrontEnd ignored;
            RunGlslang(r, "memory", t, SourceRewrite(), false, ignored);
        }
    });
}

ShaderCompileTimes LastShaderCompileTimes()
{
    // Returns a copy; stages the last call never reached keep the values set by the reset at its
    // start.
    return g_lastTimes;
}

}  // namespace gfx
