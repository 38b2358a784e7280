// A shared library made for a test: its constructor writes a marker file, so that a test can tell
// whether anything loaded it (dlopen by a driver manager, a database's extension loader, ...).
// It also carries the entry point SQLite looks for in an extension, so that a load that gets that
// far does not fail before the constructor has run.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "core/tempfolder.h"

namespace testutil {

class MarkerLibrary {
public:
    // Builds "<folder>marker.so", whose constructor writes "<folder>loaded.txt". False (with the
    // compiler's output in `error()`) when no compiler can build it.
    bool Build(const std::string& folder) {
        path_ = folder + "marker.so";
        marker_ = folder + "loaded.txt";
        const std::string source = folder + "marker.c";
        std::ofstream(source) << "#include <stdio.h>\n"
                                 "__attribute__((constructor)) static void mark(void) {\n"
                                 "  FILE* f = fopen(\""
                              << marker_
                              << "\", \"w\");\n"
                                 "  if (f) { fputs(\"loaded\\n\", f); fclose(f); }\n"
                                 "}\n"
                                 "int sqlite3_extension_init(void* db, char** e, const void* a) "
                                 "{ return 0; }\n";
        int status = -1;
        error_ = RunCommand("cc -shared -fPIC -o '" + path_ + "' '" + source + "' 2>&1", &status);
        return status == 0 && std::filesystem::exists(path_);
    }
    const std::string& path() const { return path_; }
    // Whether anything loaded the library.
    bool Loaded() const { return std::filesystem::exists(marker_); }
    const std::string& error() const { return error_; }

private:
    std::string path_, marker_, error_;
};

}  // namespace testutil
