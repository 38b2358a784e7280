/*
 * Checks how core exceptions turn into text, in the English what() form and in the user's
 * language, and how the log, message and language hooks are switched. The fixture loads the
 * language texts before each of its tests, because BuildExceptionMessage and the formatting
 * constructors look them up by id. The hook test installs functions through InitTextEngine, reads
 * what they recorded from variables in this file, and then returns to the defaults.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "core/exceptions.h"
#include "core/lang.h"
#include "core/strings.h"
#include "core/textengine.h"

using namespace marvane;

namespace {

// The product's own texts for the failure codes.
void LoadFailureTexts() {
    // The ids must match those the core looks up. 26557 is left out on purpose, as
    // MissingLanguageText needs an id without text.
    static const struct {
        int id;
        const char16_t* text;
    } texts[] = {
        {26510, u"没有设定文件名，任务已经中止。"},
        {26511, u"读写文件‘%s’时发生内存不足。"},
        {26512, u"调用函数 '%s' 的参数无效。"},
        {26513, u"执行函数 '%s' 失败。"},
        {26524, u"解释JSON文本失败，关联数据：%s"},
        {26537, u"生成PDF文档发生错误，错误代码为(%s)。"},
        {26550, u"发生标准C++异常，异常信息：%s"},
        {26552, u"执行‘%s’发生未知的异常，任务已经中止。"},
        {26555, u"向文件 '%s' 写入数据失败，任务已经中止。"},
    };
    for (const auto& t : texts) SetLangText(t.id, t.text);
}

class Exceptions : public ::testing::Test {
protected:
    void SetUp() override { LoadFailureTexts(); }
};

// Has a dynamic type of its own, so BuildExceptionMessage cannot treat it as a plain CmvException
// even though it carries an ordinary code and message.
class Derived : public CmvException {
public:
    Derived() : CmvException(kErrRead, u"x") {}
};

}  // namespace

TEST_F(Exceptions, WhatTexts) {
    struct Case {
        CmvException e;
        const char* what;
    } cases[] = {
        {CmvException(kErrNoFileName), "Occured file name null"},
        {CmvException(kErrWrite, u"/tmp/out/报表.pdf"),
         "Occured write file failed, hint text:\n/tmp/out/\xE6\x8A\xA5\xE8\xA1\xA8.pdf"},
        {CmvException(kErrFunction), "Occured function failed"},
        {CmvException(kErrCustom, u"user text"), "Occured , hint text:\nuser text"},
        {CmvException(77, u"m"), "Occured Unknown exception, hint text:\nm"},
        {CpdfException(0x1021, 7), "Occured Unknown exception, hint text:\n0X1021, 7"},
    };
    // The text is "Occured ", a phrase for the code and, if there is a message, a hint part in
    // UTF-8. kErrCustom has an empty phrase, which leaves the space before the comma; a code
    // without a phrase, such as 77, shows as unknown.
    for (const auto& c : cases) EXPECT_STREQ(c.e.what(), c.what);
}

TEST_F(Exceptions, UserMessages) {
    EXPECT_EQ(BuildExceptionMessage(CpdfException(0x1021, 7)),
              u"生成PDF文档发生错误，错误代码为(0X1021, 7)。");
    EXPECT_EQ(BuildExceptionMessage(CmvException("narrow")),
              u"执行‘narrow’发生未知的异常，任务已经中止。");
    // Without a message the language text is returned unformatted, so its %s stays visible.
    EXPECT_EQ(BuildExceptionMessage(CmvException(kErrJson)), u"解释JSON文本失败，关联数据：%s");
    // kErrCustom on the base class gives an empty text and drops the message, while CvxException
    // returns its message as it is.
    EXPECT_EQ(BuildExceptionMessage(CmvException(kErrCustom, u"ignored")), u"");
    EXPECT_EQ(BuildExceptionMessage(CvxException(u"完整的信息")), u"完整的信息");
    // The expected text is built from what(), since its wording belongs to the standard library.
    EXPECT_EQ(
        BuildExceptionMessage(std::bad_alloc()),
        StringFormat(u"发生标准C++异常，异常信息：%s", AsciiToUtf16(std::bad_alloc().what())));
    // a class derived from CmvException other than the three shows its what() text
    Derived d;
    EXPECT_EQ(BuildExceptionMessage(d),
              StringFormat(u"发生标准C++异常，异常信息：%s", AsciiToUtf16(d.what())));
    EXPECT_EQ(BuildExceptionMessageOrDefault(nullptr), u"执行‘%s’发生未知的异常，任务已经中止。");
}

TEST_F(Exceptions, ProductExceptionConstructors) {
    // The argument of a formatted language text is cut to the given length when longer.
    const struct {
        size_t length;
        int maxLength;
        size_t kept;
    } cuts[] = {{600, 512, 512}, {300, 100, 100}, {100, 100, 100}, {99, 100, 99}, {5, 0, 0}};
    // The cut applies to the argument and not to the whole message: 600 characters with a limit of
    // 512 keep 512, 99 with a limit of 100 stay whole, and a limit of 0 removes everything.
    for (const auto& c : cuts) {
        std::u16string arg(c.length, u'a');
        CvxException cut(26513, arg.c_str(), c.maxLength);
        EXPECT_EQ(cut.message(), u"执行函数 '" + std::u16string(c.kept, u'a') + u"' 失败。")
            << c.length << " cut to " << c.maxLength;
        // The text is already complete, so the code is kErrCustom and not the id of the language
        // text.
        EXPECT_EQ(cut.code(), kErrCustom);
    }
    // A null argument is formatted as an empty one.
    EXPECT_EQ(CvxException(26513, nullptr, 100).message(), u"执行函数 '' 失败。");
    CvxException narrow("Failed to create MemDC");
    EXPECT_EQ(narrow.message(), u"Failed to create MemDC");
    EXPECT_EQ(narrow.code(), kErrCustom);
    EXPECT_TRUE(CvxException::WithCode(9).message().empty());
    EXPECT_EQ(CvxException(26510).message(), u"没有设定文件名，任务已经中止。");
    EXPECT_EQ(CvxException(std::runtime_error("boom")).message(),
              u"发生标准C++异常，异常信息：boom");
    EXPECT_EQ(CvxException::WithCode(9).code(), 9);
    try {
        ThrowFunctionFailed("PdfDrawPicture");
        FAIL();
    } catch (const CvxException& e) {
        EXPECT_EQ(e.message(), u"执行函数 'PdfDrawPicture' 失败。");
    }
}

// A missing language text makes GetLangText throw; the message of an exception, which reports
// it, shows the exception's own text instead.
TEST_F(Exceptions, MissingLanguageText) {
    try {
        GetLangText(26557);  // not loaded
        FAIL();
    } catch (const CvxException& e) {
        EXPECT_EQ(e.message(), u"ID=26557 language text can't be found.");
    }
    // No text for this code is loaded either, so the lookup throws inside BuildExceptionMessage,
    // which has to absorb that and fall back to "x".
    EXPECT_EQ(BuildExceptionMessage(CmvException(kErrXml, u"x")), u"x");
}

namespace {
// The hooks are plain functions without an object to hold state, so they leave their arguments
// here for the test to read.
std::u16string g_lastLog;
bool g_lastLogException = false;
std::u16string g_lastMessage;
int g_lastBox = 0;
void TestLog(const std::u16string& t, bool ex) {
    g_lastLog = t;
    g_lastLogException = ex;
}
void TestMessage(const std::u16string& t, int box) {
    g_lastMessage = t;
    g_lastBox = box;
}
int ChineseLanguageId() {
    return 0x804;
}
}  // namespace

TEST(CoreHooks, InstalledByTextEngineStartUp) {
    // Holds only while no earlier code in the same process has started the text engine with a
    // language function.
    EXPECT_EQ(GetCurrentLanguageId(), 0);  // before start-up
    testing::internal::CaptureStdout();
    // The flag picks the prefix of the default output: "log exception: " for true, "log message: "
    // for false.
    WriteCoreLog(u"before", true);
    ShowCoreMessage(u"shown", 48);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("log exception: before\n"), std::string::npos);
    EXPECT_NE(printed.find("shown\n"), std::string::npos);

    InitTextEngine(TestMessage, TestLog, ChineseLanguageId);
    EXPECT_EQ(GetCurrentLanguageId(), 0x804);
    WriteCoreLog(u"logged", false);
    EXPECT_EQ(g_lastLog, u"logged");
    EXPECT_FALSE(g_lastLogException);
    ShowCoreMessage(u"warn", 48);
    EXPECT_EQ(g_lastMessage, u"warn");
    EXPECT_EQ(g_lastBox, 48);

    // Null pointers bring back the built-in behaviour instead of keeping the functions installed
    // before, so later tests do not call into this one's hooks.
    InitTextEngine(nullptr, nullptr, nullptr);  // back to the defaults
    EXPECT_EQ(GetCurrentLanguageId(), 0);
    testing::internal::CaptureStdout();
    WriteCoreLog(u"again", false);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("log message: again\n"),
              std::string::npos);
    ShutdownTextEngine();
}
