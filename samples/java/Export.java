// Exports a template with its data to PDF through the Java binding.
//
//   javac -cp vexil-jni.jar -d classes Export.java
//   LD_PRELOAD=$JAVA_HOME/lib/libjsig.so java -Djava.library.path=LIBDIR \
//       -cp vexil-jni.jar:classes Export TEMPLATE [DATA] OUT.pdf
//
// LIBDIR holds libvxsrvjni.so and libvxsrvlib.so (build-release/tests, or the lib folder of an
// installation). DATA is a file or web address of XML, JSON or CSV text; leave it out for the
// template's own data source. Exit status 0 when the PDF was written.
import vexil.jni.ExportType;
import vexil.jni.Report;

public class Export {
    public static void main(String[] args) {
        if (args.length < 2 || args.length > 3) {
            System.err.println("usage: Export TEMPLATE [DATA] OUT.pdf");
            System.exit(2);
        }
        String data = args.length == 3 ? args[1] : "";
        String out = args[args.length - 1];
        boolean written = false;
        try (Report report = Report.create()) {           // released by close()
            if (!report.LoadFromFile(args[0])) {
                System.err.println("the template did not load: " + Report.getLastMessage());
            } else if (!data.isEmpty() && !report.LoadDataFromURL(data)) {
                System.err.println("the data did not load: " + Report.getLastMessage());
            } else {
                // Listeners run on the thread that runs the report, here while ExportDirect runs.
                report.addExportBeginListener((r, option) -> {
                    if (option.getAsE2PDFOption() != null)
                        option.getAsE2PDFOption().setAuthor("Vexil samples from Java");
                });
                written = report.ExportDirect(ExportType.vxetPDF, out, false, false);
                if (!written) System.err.println("the export failed: " + Report.getLastMessage());
            }
        }
        if (written) System.out.println(out + " written");
        System.exit(written ? 0 : 1);
    }
}
