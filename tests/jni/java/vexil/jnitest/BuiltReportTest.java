package vexil.jnitest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Path;

import org.junit.jupiter.api.Test;

import vexil.jni.Report;

/** The report a Java program builds from nothing, exported and saved and loaded as a template. */
class BuiltReportTest {
    @Test
    void aReportBuiltFromNothingExportsAndRoundTrips() throws Exception {
        Path dir = Fixtures.folder("built");
        String template;
        String text;
        try (Report r = BuiltReport.build()) {
            BuiltReport.fill(r);
            text = BuiltReport.exportAndCheck(r, dir.resolve("built.pdf"));
            template = r.SaveToStr();
        }
        assertTrue(template.length() > 100, template);
        try (Report again = Report.create()) {
            assertTrue(again.LoadFromStr(template));
            // The saved text is encoded anew on every save; the page it makes is what must match.
            BuiltReport.fill(again);
            assertEquals(text, BuiltReport.exportAndCheck(again, dir.resolve("loaded.pdf")));
        }
    }
}
