// Shared set-up of the script tests: the model's tables and texts, the script host installed, a
// short time limit, and a small harness that evaluates texts in the thread's runtime with engine
// objects placed on the global object.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/lang.h"
#include "core/textengine.h"
#include "engine/model/report/report.h"
#include "engine/script/jsengine.h"
#include "engine/script/scripthost.h"
#include "model/modeltest.h"

// JavaScriptCore's functions as the script host calls them (through the script module, which
// the first runtime loads): jsc::JSValueIsNull(...).
namespace jsc = vexil::script;

namespace scripttest {

class ScriptTest : public modeltest::ModelTest {
protected:
    static void SetUpTestSuite() { marvane::InitTextEngine(nullptr, nullptr, nullptr); }
    static void TearDownTestSuite() {
        vexil::ShutdownScriptHost();
        marvane::ShutdownTextEngine();
    }
    void SetUp() override {
        ModelTest::SetUp();
        marvane::SetLangText(26548, u"'%s' 运行报表脚本 '%s' 出错，提示信息:\n %s");
        vexil::InitScriptHost();
        vexil::SetScriptTimeLimit(10);
    }
    // Texts shown through the engine UI that contain `part`.
    int CountShown(const std::u16string& part) const {
        int n = 0;
        for (const auto& s : recording.ui.shown)
            if (s.text.find(part) != std::u16string::npos) ++n;
        return n;
    }
};

// Evaluates script texts in the calling thread's runtime (trusted or untrusted context).
class Harness {
public:
    explicit Harness(bool untrusted = false)
        : rt_(vexil::script::GetThreadScriptRuntime()),
          ctx_(rt_->GetContext(untrusted)),
          current_(rt_.get()) {}

    JSGlobalContextRef ctx() const { return ctx_; }
    vexil::script::ScriptRuntime& runtime() { return *rt_; }

    void Set(const char* name, JSValueRef value) {
        JSStringRef key = jsc::JSStringCreateWithUTF8CString(name);
        jsc::JSObjectSetProperty(ctx_, jsc::JSContextGetGlobalObject(ctx_), key, value,
                                 kJSPropertyAttributeNone, nullptr);
        jsc::JSStringRelease(key);
    }
    // Runs the statements; throws as evaluations do.
    void Run(const std::u16string& text) {
        vexil::script::EvalScriptText(*rt_, ctx_, text, u"test");
    }
    // The string form of an expression.
    std::string Eval(const std::string& expression) {
        Run(u"globalThis.__out = String(" + marvane::Utf8ToUtf16(expression.c_str()) + u");");
        JSStringRef key = jsc::JSStringCreateWithUTF8CString("__out");
        JSValueRef v =
            jsc::JSObjectGetProperty(ctx_, jsc::JSContextGetGlobalObject(ctx_), key, nullptr);
        jsc::JSStringRelease(key);
        JSStringRef s = jsc::JSValueToStringCopy(ctx_, v, nullptr);
        std::string out = marvane::Utf16ToUtf8(vexil::script::FromJSString(s));
        jsc::JSStringRelease(s);
        return out;
    }
    // The message of the failure of a text ("" when it runs).
    std::string Failure(const std::string& text) {
        try {
            Run(marvane::Utf8ToUtf16(text.c_str()));
        } catch (const marvane::CmvException& e) {
            return marvane::Utf16ToUtf8(e.message());
        }
        return {};
    }

private:
    vexil::script::ScriptRuntimeUse rt_;
    JSGlobalContextRef ctx_;
    vexil::script::CurrentRuntimeScope current_;
};

// A table of script checks: each case runs its statements, then evaluates its expression as a
// text and compares it with the expected text.
struct EvalCase {
    const char* statements;
    const char* expression;
    const char* expected;
};
template <size_t N>
void CheckEvalCases(Harness& h, const EvalCase (&cases)[N]) {
    for (const auto& t : cases) {
        h.Run(marvane::Utf8ToUtf16(t.statements));
        EXPECT_EQ(h.Eval(t.expression), t.expected) << t.statements << " / " << t.expression;
    }
}

}  // namespace scripttest
