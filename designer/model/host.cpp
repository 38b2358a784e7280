/*
 * Gives the host interfaces their fallback behaviour: a designer overrides just the dialogs it
 * offers, and asking for one of the others yields an unaccepted result with empty text, or false.
 * The question about date literals is passed on to the engine.
 */
#include "designer/model/host.h"

#include "engine/data/odbc.h"

namespace vexil {

bool IDataDriverSchemes::UsesHashDateLiterals(const std::u16string& connection) {
    return ReadOleDbProviderTypes(connection.c_str());
}

DSDialogResult IDesignDialogs::ShowMemoTextDialog(const std::u16string&) {
    return {};
}

DSDialogResult IDesignDialogs::ShowEventScriptDialog(const std::u16string&, int32_t) {
    return {};
}

DSDialogResult IDesignDialogs::ShowFormatDialog(int32_t, const std::u16string&) {
    return {};
}

DSDialogResult IDesignDialogs::ShowUsableFontsDialog(const std::u16string&) {
    return {};
}

DSDialogResult IDesignDialogs::ShowOpenPictureFileDialog() {
    return {};
}

DSDialogResult IDesignDialogs::ShowOpenFileDialog(const std::u16string&, const std::u16string&) {
    return {};
}

DSDialogResult IDesignDialogs::ShowExpressionBuilder(const std::u16string&) {
    return {};
}

bool IDesignDialogs::ShowImageListDialog(CDSImageList&) {
    return false;
}

bool IDesignDialogs::ShowDBQueryDialog(DSQueryDialog&) {
    return false;
}

int32_t IDesignDialogs::ShowAutoGenOptionDialog(int32_t) {
    // Answers as a cancelled dialog would, since 0 to 2 would each choose a way to regenerate.
    return 3;
}

}  // namespace vexil
