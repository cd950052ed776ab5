#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "bench/Corpus.h"

namespace skn::bench {

// One line of the table: a piece of work beside its floor, measured in the same run.
struct Row {
    std::string work;
    std::string corpus;  // "10000 entries", "1024 x 768"
    double value = 0;    // seconds, or MiB when unit is "MiB"
    std::string floorName;
    double floor = 0;
    std::string unit = "s";
    // At most this ratio to the floor; 0 for none.
    double goalRatio = 0;
    // At most this many seconds; 0 for none.
    double goalSeconds = 0;
};

// What every measurement of one corpus needs.
struct Setting {
    int repeat = 5;
    std::string folder;       // a scratch folder of the corpus's own
    std::string packagePath;  // the corpus as a package file
    std::vector<CorpusFile> files;
    std::vector<std::string> filePaths;  // the files written loose into folder + "/files"
};

// The median wall time of `repeat` runs of `work`, each after `prepare` (not timed).
double Median(int repeat, const std::function<void()>& prepare, const std::function<void()>& work);

// The extraction floor: each entry's data written to folder/name by open, write and close.
void WriteLoop(const std::string& folder, const SkinPackage& package);

// The median wall time of each of `works`, run by turns about `repeat` times in all, so that
// a machine that gets busier or quieter during the run affects them alike. prepares[k], when
// there is one and it is set, runs untimed before each run of works[k].
std::vector<double> MedianByTurns(int repeat, const std::vector<std::function<void()>>& works,
                                  const std::vector<std::function<void()>>& prepares = {});

// Keeps the compiler from dropping writes to memory it cannot see used.
inline void Clobber(const void* p) { asm volatile("" : : "g"(p) : "memory"); }

// The editor's rows (Select All, Delete, Extract, drawing into the Qt surface); empty when the
// runner is built without Qt. Runs on whatever Qt platform is set (offscreen by default).
std::vector<Row> MeasureEditor(const Setting& setting);
// skntool unpack and pack of the corpus, beside extract + export and create + import of the
// same entries; empty when the runner is built without Qt.
std::vector<Row> MeasureFolder(const Setting& setting);
// Drawing the pictures into the image viewer's surface, beside one pass over a QImage.
std::vector<Row> MeasureQtDrawing(int repeat, const ByteBuffer& b15, const ByteBuffer& tgf,
                                  int width, int height);

// Parses the command line, measures and prints the table; the exit status.
int RunnerMain(int argc, char** argv);

}  // namespace skn::bench
