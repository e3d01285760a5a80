// A test document of any content that loads also prints: every element's report and graphs, the
// summary page, into a PDF kept in memory. Printing reads stored values that loading only checked.
#include "FuzzDocumentInput.h"

#include "tavra/Host.h"
#include "tavra/HostDocument.h"
#include "tavra/IReport.h"
#include "tavra/Report.h"

#include <QApplication>
#include <QFile>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Fonts need an application; scripts/fuzz runs on the offscreen platform.
    static int argc = 1;
    static char name[] = "fuzz_document_print";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    const QString path = DocumentInput(data, size);
    tavra::HostDocument doc;
    tavra::HostLog log;
    try {
        doc.Load(path, log);
    } catch (const tavra::HostError&) {
        tavra::host().errors().clear();
        return 0;  // refused: nothing to print
    }
    tavra::Report report;
    report.SetTitle(doc.title);
    report.SetOptions(tavra::roPrintGraphs);
    // Any failure escaping here is a crash the fuzzer reports.
    (void)doc.Print(&report, {});
    if (report.FinishInMemory().isEmpty()) std::abort();
    tavra::host().errors().clear();
    return 0;
}
