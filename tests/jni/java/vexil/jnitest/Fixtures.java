package vexil.jnitest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.jar.JarFile;

import vexil.jni.Report;

/** What the binding's tests share: the source tree, a work folder, the sample, outside tools. */
final class Fixtures {
    static final Path SOURCE = Paths.get(System.getProperty("vexil.source"));
    static final Path WORK = Paths.get(System.getProperty("vexil.work"));

    private Fixtures() {}

    /** A fresh folder of the work folder for one test. */
    static Path folder(String name) throws IOException {
        Path dir = WORK.resolve(name);
        if (Files.exists(dir)) {
            try (var files = Files.walk(dir)) {
                files.sorted(java.util.Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
            }
        }
        Files.createDirectories(dir);
        return dir;
    }

    /** Every class of the binding's jar (package vexil.jni), loaded without initialising it. */
    static List<Class<?>> bindingClasses() throws IOException, ClassNotFoundException {
        List<Class<?>> out = new ArrayList<>();
        try (JarFile jar = new JarFile(System.getProperty("vexil.jar"))) {
            for (var entry : Collections.list(jar.entries())) {
                String name = entry.getName();
                if (name.startsWith("vexil/jni/") && name.endsWith(".class"))
                    out.add(Class.forName(name.replace('/', '.').replace(".class", ""), false,
                            Fixtures.class.getClassLoader()));
            }
        }
        return out;
    }

    static String text(Path path) throws IOException {
        return new String(Files.readAllBytes(path), StandardCharsets.UTF_8);
    }

    static Path sample(String name) {
        return SOURCE.resolve("samples").resolve(name);
    }

    /** The orders sample with its data, owned by the caller. */
    static Report orders() throws IOException {
        Report report = Report.create();
        assertTrue(report.LoadFromFile(sample("orders.vxf").toString()));
        loadOrders(report);
        return report;
    }

    /** The sample's data; a run uses the data a program loaded up, so each export loads anew. */
    static void loadOrders(Report report) throws IOException {
        assertTrue(report.LoadDataFromXML(text(sample("orders.xml"))));
    }

    /** The same where the caller cannot throw checked exceptions. */
    static Report ordersOrFail() {
        try {
            return orders();
        } catch (IOException e) {
            throw new java.io.UncheckedIOException(e);
        }
    }

    /** The standard output of a program that must succeed. */
    static String run(String... command) throws IOException, InterruptedException {
        Process p = new ProcessBuilder(command).redirectErrorStream(true).start();
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertEquals(0, p.waitFor(), () -> String.join(" ", command) + " failed:\n" + out);
        return out;
    }

    /** qpdf --check passes and pdftotext -layout gives the text. */
    static String checkedPdfText(Path pdf) throws IOException, InterruptedException {
        run("qpdf", "--check", pdf.toString());
        return run("pdftotext", "-layout", pdf.toString(), "-");
    }
}
