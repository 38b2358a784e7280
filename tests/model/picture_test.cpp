/*
 * Checks the pictures of a report: how they take bytes from memory, files and binary objects, when
 * those bytes are decoded, and who may free the picture. Loading stores bytes, and the first
 * question about size or type runs the decoder, so tests that need an image install the header
 * decoder for their own duration and count its calls. Failures come back as false, null or 0, with
 * or without a recorded message, or as an exception where the caller asks for one. The later tests
 * cover the image list, its template forms and the HTML option kept by the same report.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/encodings.h"
#include "core/files.h"
#include "core/tempfolder.h"
#include "engine/model/controls/picture.h"
#include "engine/model/report/report.h"
#include "engine/model/values/values.h"
#include "modelpng.h"
#include "modeltest.h"

using namespace vexil;

namespace {

class Pictures : public modeltest::ModelTest {
protected:
    // Looks through the messages recorded so far for one that names the context. Messages pile up
    // during a test, so a match may stem from an earlier call unless the list was cleared or found
    // empty first.
    bool Reported(const char* context) const {
        std::u16string name = marvane::AsciiToUtf16(context);
        for (const auto& s : recording.ui.shown)
            if (s.text.find(name) != std::u16string::npos) return true;
        return false;
    }
    // Writes a file into the temporary folder and gives its path.
    std::u16string File(const std::string& name, const std::string& bytes) {
        folder.Write(name, bytes);
        return folder.path16() + marvane::Utf8ToUtf16(name);
    }
    // Returns a copy, so the result stays good when the picture is loaded again or cleared.
    std::string Bytes(CvxPicture* p) {
        return std::string(reinterpret_cast<const char*>(p->GetBytes()),
                           static_cast<size_t>(p->GetByteCount()));
    }

    // Members are destroyed in reverse order, so the report goes first and the folder with its
    // files after it.
    testutil::TempFolder folder;
    CVXReport report;
};

}  // namespace

TEST_F(Pictures, WithoutADecoderPicturesReadAsEmpty) {
    CVXPicture* p = CreateListedPicture(&report);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Width(), 0);
    EXPECT_EQ(p->Height(), 0);
    EXPECT_EQ(p->Type(), 0);
    EXPECT_EQ(p->GetUseCount(), 0);
    // The temporary string dies at the end of this statement, so the picture has to keep its own
    // copy of the bytes. With no decoder installed those bytes give no image, and the size stays
    // 0.
    p->LoadFromMemory(modeltest::MakePng(3, 2, 0).data(), 60);
    EXPECT_EQ(p->Width(), 0);
    EXPECT_FALSE(p->IsValidImage());
}

TEST_F(Pictures, DecodedOnDemandAndDroppedWhenTheBytesChange) {
    // Being local to the test, it takes the decoder out again before the fixture's report is
    // destroyed. Its constructor also sets the call counter to 0.
    modeltest::ScopedPngDecoder decoder;
    // The two images differ in width and height, so the size alone tells which bytes were decoded
    // last.
    const std::string small = modeltest::MakePng(3, 2, 0x10);
    const std::string large = modeltest::MakePng(5, 7, 0xF0);
    auto p =
        CreatePictureFromMemory(&report, small.data(), static_cast<int32_t>(small.size()), true);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(modeltest::g_decodeCalls, 0);  // nothing decoded before it is asked for
    EXPECT_EQ(p->Width(), 3);
    EXPECT_EQ(p->Height(), 2);
    EXPECT_EQ(p->Type(), 4);
    // Width, height and type are answered from one decoded image; a second call here would mean
    // that the image is not kept.
    EXPECT_EQ(modeltest::g_decodeCalls, 1);

    // A new image from a file replaces the old one.
    ASSERT_TRUE(p->LoadFromFile(File("large.png", large).c_str()));
    EXPECT_EQ(p->Width(), 5);
    EXPECT_EQ(p->Height(), 7);

    // An empty or missing binary object keeps the old image.
    CVXBinaryObject empty(&report);
    EXPECT_FALSE(p->LoadFromBinary(&empty));
    EXPECT_FALSE(p->LoadFromBinary(nullptr));
    EXPECT_EQ(p->Width(), 5);
    CVXBinaryObject binary(&report);
    // A binary object appends on each load: 10 bytes and then the rest make up the whole PNG. If
    // the second load replaced the first, the comparison below would fail.
    binary.LoadFromMemory(small.data(), 10);
    binary.LoadFromMemory(small.data() + 10, static_cast<int32_t>(small.size()) - 10);
    ASSERT_TRUE(p->LoadFromBinary(&binary));
    EXPECT_EQ(Bytes(p.get()), small);
    EXPECT_EQ(p->Width(), 3);

    // Loading the picture from its own bytes keeps them.
    p->LoadFromMemory(p->GetBytes(), p->GetByteCount());
    // The source pointer was the picture's own buffer, so a load that released the buffer before
    // copying from it would lose the image.
    EXPECT_EQ(Bytes(p.get()), small);
    EXPECT_EQ(p->Height(), 2);

    // A failed load leaves the picture empty.
    EXPECT_FALSE(p->LoadFromFile((folder.path16() + u"missing.png").c_str()));
    EXPECT_TRUE(Reported("Picture::LoadFromFile"));
    // Unlike the empty binary object above, a file that cannot be read costs the picture its old
    // bytes.
    EXPECT_FALSE(p->HasBytes());
    EXPECT_EQ(p->Width(), 0);
}

TEST_F(Pictures, FailedDecodingFreesTheReportsCachedImagesAndTriesOnce) {
    modeltest::ScopedPngDecoder decoder;
    const std::string png = modeltest::MakePng(4, 4, 0);
    auto& cache = report.GetPicturePathCache();
    // The 60 bytes are less than the whole PNG of 88, but the header decoder needs no more than
    // the first 24.
    cache[u"a.png"] = CreatePictureFromMemory(&report, png.data(), 60, false);
    ASSERT_EQ(cache[u"a.png"]->Width(), 4);
    ASSERT_TRUE(cache[u"a.png"]->IsValidImage());

    CVXPicture broken(&report);
    // The 13 bytes are below the decoder's minimum of 24, so each attempt returns null at once.
    broken.LoadFromMemory("not a picture", 13);
    // Decoding the cached picture has counted already; starting from 0 leaves just the attempts
    // for the broken one.
    modeltest::g_decodeCalls = 0;
    EXPECT_EQ(broken.Width(), 0);
    EXPECT_EQ(modeltest::g_decodeCalls, 2);  // once more after the cache was released
    // PeekImage shows what is held without decoding. Width would bring the image back and hide
    // that it was released.
    EXPECT_EQ(cache[u"a.png"]->PeekImage(), nullptr);
    EXPECT_EQ(broken.Height(), 0);
    EXPECT_EQ(modeltest::g_decodeCalls, 2);  // bytes that failed are not decoded again

    // The released picture decodes again on its next use.
    EXPECT_TRUE(cache[u"a.png"]->IsValidImage());
    EXPECT_EQ(cache[u"a.png"]->GetWidth(), 4);
    // The two earlier attempts plus one: IsValidImage decodes the cached picture again and
    // GetWidth uses that result.
    EXPECT_EQ(modeltest::g_decodeCalls, 3);

    // Without cached pictures there is nothing to release: one attempt.
    cache.clear();
    CVXPicture other(&report);
    other.LoadFromMemory("junk", 4);
    modeltest::g_decodeCalls = 0;
    EXPECT_EQ(other.Type(), 0);
    EXPECT_EQ(modeltest::g_decodeCalls, 1);
}

TEST_F(Pictures, MakersAndFiles) {
    const std::string png = modeltest::MakePng(2, 2, 7);
    const std::u16string path = File("p.png", png);
    // The last argument chooses how a failure is told: true records a message and returns null,
    // false throws.
    auto fromFile = CreatePictureFromFile(&report, path.c_str(), true);
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(Bytes(fromFile.get()), png);
    EXPECT_EQ(fromFile->GetOwner(), &report);
    // A null path gives null in silence, whereas an empty path counts as a failed load and is
    // reported. The check for no messages has to stand between the two.
    EXPECT_EQ(CreatePictureFromFile(&report, nullptr, true), nullptr);
    EXPECT_TRUE(recording.ui.shown.empty());
    EXPECT_EQ(CreatePictureFromFile(&report, u"", true), nullptr);
    EXPECT_TRUE(Reported("Picture::CreateFromFile"));
    EXPECT_THROW(CreatePictureFromFile(&report, u"", false), marvane::CvxException);
    EXPECT_EQ(CreatePictureFromMemory(&report, png.data(), 0, true), nullptr);
    EXPECT_EQ(CreatePictureFromMemory(&report, nullptr, 5, true), nullptr);
    EXPECT_EQ(CreatePictureFromObject(&report, nullptr, true), nullptr);
    auto copy = CreatePictureFromObject(&report, nullptr, false);
    EXPECT_EQ(copy, nullptr);
    CVXBinaryObject binary(&report);
    binary.LoadFromMemory(png.data(), static_cast<int32_t>(png.size()));
    copy = CreatePictureFromObject(&report, &binary, true);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Bytes(copy.get()), png);

    // Saving: nothing without bytes, the bytes otherwise.
    CVXPicture empty(&report);
    // The folder dir does not exist yet, so the successful save has to create it. The length of -1
    // shows that saving an empty picture left no file behind.
    const std::u16string out = folder.path16() + u"dir/out.png";
    EXPECT_FALSE(empty.SaveToFile(out.c_str()));
    EXPECT_EQ(marvane::GetFileLength(out), -1);
    EXPECT_TRUE(copy->SaveToFile(out.c_str()));
    EXPECT_EQ(folder.Read("dir/out.png"), png);
    // Clearing the list first makes sure that the message found next belongs to the save with the
    // empty path.
    recording.ui.shown.clear();
    EXPECT_FALSE(copy->SaveToFile(u""));
    EXPECT_TRUE(Reported("Picture::SaveToFile"));
}

TEST_F(Pictures, OnlyUnusedListedPicturesAreFreed) {
    CVXPicture* listed = CreateListedPicture(&report);
    ASSERT_NE(listed, nullptr);
    CVXPicture loose(&report);
    // Free works for pictures in the report's list of created objects; one that lives on the stack
    // is refused and must not be deleted.
    EXPECT_FALSE(loose.Free());

    // While the report shows it, the picture is neither freed by Free nor by the list.
    report.SetBackImage(listed);
    EXPECT_EQ(listed->GetUseCount(), 1);
    EXPECT_FALSE(listed->Free());
    // One picture in use makes FreeAll throw, and the picture stays in the list and on the report.
    EXPECT_THROW(report.GetCreatedObjects().FreeAll(), marvane::CvxException);
    ASSERT_TRUE(report.GetCreatedObjects().Contains(listed));
    EXPECT_EQ(report.GetBackImage(), listed);
    // Holding the same picture again changes nothing.
    report.SetBackImage(listed);
    EXPECT_EQ(listed->GetUseCount(), 1);

    report.SetBackImage(nullptr);
    EXPECT_EQ(listed->GetUseCount(), 0);
    // With the use count back at 0, Free deletes the picture and takes it off the list. The
    // pointer must not be used after this.
    EXPECT_TRUE(listed->Free());
    EXPECT_EQ(report.GetCreatedObjects().GetCount(), 0u);

    // The report's own picture assigned to it again stays alive and owned.
    const std::string png = modeltest::MakePng(1, 1, 0);
    report.LoadBackImageFromMemory(png.data(), static_cast<int32_t>(png.size()));
    CVXPicture* own = report.GetBackImage();
    ASSERT_NE(own, nullptr);
    // The old and the new picture are the same object here. Releasing the old one first would
    // destroy the picture that is about to be set.
    report.SetBackImage(own);
    EXPECT_EQ(report.GetBackImage(), own);
    EXPECT_TRUE(report.IsBackImageOwned());
    EXPECT_EQ(Bytes(own), png);
}

TEST_F(Pictures, ImageListIndexing) {
    CVXImageList& list = report.GetImageList();
    const std::u16string a = File("a.png", modeltest::MakePng(1, 1, 1));
    const std::u16string b = File("b.png", modeltest::MakePng(1, 1, 2));
    // Adding returns the position of the new picture, counted from 1, which leaves 0 free to mean
    // that nothing was added.
    EXPECT_EQ(list.AddFromFile(a.c_str()), 1);
    EXPECT_EQ(list.AddFromFile(b.c_str()), 2);
    const struct {
        int32_t index;
        bool present;
    } items[] = {{0, false}, {1, true}, {2, true}, {3, false}, {-1, false}};
    for (const auto& c : items) EXPECT_EQ(list.Item(c.index) != nullptr, c.present) << c.index;
    EXPECT_EQ(report.GetImage(1), list.Item(1));
    EXPECT_EQ(report.GetImage(0), nullptr);
    EXPECT_EQ(report.GetImage(3), nullptr);

    const std::string c = modeltest::MakePng(1, 1, 3);
    EXPECT_EQ(list.AddFromMemory(c.data(), static_cast<int32_t>(c.size())), 3);
    EXPECT_EQ(list.AddFromMemory(c.data(), 0), 0);
    EXPECT_EQ(list.AddFromMemory(c.data(), -4), 0);
    EXPECT_EQ(list.AddFromBinary(nullptr), 0);
    EXPECT_EQ(list.AddFromFile(nullptr), 0);
    // Empty memory, a null object and a null path fail without a message. The file that does not
    // exist fails with one, so this check has to come before it.
    EXPECT_TRUE(recording.ui.shown.empty());
    EXPECT_EQ(list.AddFromFile((folder.path16() + u"missing.png").c_str()), 0);
    EXPECT_TRUE(Reported("ImageList::AddFromFile"));
    EXPECT_EQ(list.Count(), 3);

    // Kept to show that removing the first picture moves the same object from position 2 to
    // position 1 instead of making a new one.
    CVXPicture* second = list.Item(2);
    for (int32_t bad : {0, -1, 4}) list.Remove(bad);
    EXPECT_EQ(list.Count(), 3);
    list.Remove(1);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Item(1), second);
    EXPECT_EQ(Bytes(list.Item(2)), c);

    CVXBinaryObject binary(&report);
    binary.LoadFromMemory(c.data(), static_cast<int32_t>(c.size()));
    // Two pictures were left after the removal, so the new one gets position 3.
    EXPECT_EQ(list.AddFromBinary(&binary), 3);
    list.RemoveAll();
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(Pictures, ImageListTemplateForms) {
    const std::string png = modeltest::MakePng(2, 1, 9);
    const std::u16string base64 = marvane::AsciiToUtf16(
        marvane::Base64Encode(png.data(), static_cast<int>(png.size())).c_str());
    // The array form (the first item of each element, whatever its name) and the object form.
    const std::u16string text =
        u"{\"Version\":\"7.0.0.0\",\"ImageList\":[{\"Image\":\"" + base64 + u"\"},{\"Picture\":\"" +
        base64 + u"\"}],\"ImageList\":{\"Image\":\"AQID\",\"Image\":\"" + base64 + u"\"}}";
    // Both forms stand in one document under the same name, and the second adds to the first
    // instead of replacing it: two pictures from the array and two from the object make four.
    ASSERT_TRUE(modeltest::LoadPlainJson(report, text));
    CVXImageList& list = report.GetImageList();
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(Bytes(list.Item(1)), png);
    EXPECT_EQ(Bytes(list.Item(2)), png);
    // These three bytes are no image, yet they are kept as read, since loading a template does not
    // check them.
    EXPECT_EQ(Bytes(list.Item(3)), "\1\2\3");
    EXPECT_EQ(list.Item(4)->GetOwner(), &report);

    // The object form holds name-value items only.
    CVXReport other;
    EXPECT_FALSE(modeltest::LoadPlainJson(
        other, u"{\"Version\":\"7.0.0.0\",\"ImageList\":{\"Image\":\"AQID\",\"X\":{}}}"));

    // A copied report copies the pictures that hold bytes.
    list.Item(3)->Clear();
    CVXReport copy;
    copy.Assign(report);
    // Four pictures less the one just cleared. Assigning the list to itself below keeps the empty
    // one, so that path must return before any copying.
    EXPECT_EQ(copy.GetImageList().Count(), 3);
    EXPECT_EQ(copy.GetImageList().Item(1)->GetOwner(), &copy);
    list.Assign(list);  // itself: nothing
    EXPECT_EQ(list.Count(), 4);
}

TEST_F(Pictures, HtmlOptions) {
    EXPECT_EQ(report.GetBlankCharsAction(), 0);
    EXPECT_EQ(report.GetOption(u"HtmlBlankCharsAction"), u"Auto");
    // The words are matched with their case, and an unknown, empty or null value goes back to
    // Auto. The order matters: Standard stands before standard, and PlainText before the empty
    // value, so the return to 0 is seen as a change.
    const struct {
        const char16_t* value;
        int32_t action;
        const char16_t* option;
    } cases[] = {
        {u"Standard", 1, u"Standard"},   {u"PlainText", 2, u"PlainText"},
        {u"Auto", 0, u"Auto"},           {u"Standard", 1, u"Standard"},
        {u"standard", 0, u"Auto"},       {u"Plain", 0, u"Auto"},
        {u"PlainText", 2, u"PlainText"}, {u"", 0, u"Auto"},
        {nullptr, 0, u"Auto"},
    };
    for (const auto& c : cases) {
        report.SetOption(u"HtmlBlankCharsAction", c.value);
        EXPECT_EQ(report.GetBlankCharsAction(), c.action);
        EXPECT_EQ(report.GetOption(u"HtmlBlankCharsAction"), c.option);
    }
    // Option names are matched with their case too, so neither this call nor the null name below
    // may change the action from 0.
    report.SetOption(u"htmlblankcharsaction", u"Standard");
    report.SetOption(nullptr, u"Standard");
    EXPECT_EQ(report.GetBlankCharsAction(), 0);
    // For an unknown name GetOption gives empty text and FindOptionValue gives null, so only the
    // second tells an unknown option from an empty one.
    EXPECT_EQ(report.GetOption(u"Nope"), u"");
    EXPECT_EQ(report.FindOptionValue(u"Nope"), nullptr);
    EXPECT_EQ(report.FindOptionValue(nullptr), nullptr);
    // The same report seen through CvxHtmlOptions must answer with the value set on the report
    // itself.
    CvxHtmlOptions& options = report;
    report.SetOption(u"HtmlBlankCharsAction", u"PlainText");
    EXPECT_EQ(options.GetBlankCharsAction(), 2);
    EXPECT_EQ(options.GetImage(1), nullptr);
    // A text that holds both words gives 1, the action of Standard, and not 2.
    EXPECT_EQ(BlankCharsActionOf(u"Standard;PlainText"), 1);
}
