// The runner without Qt: the editor's rows are left out.
#include "bench/Runner.h"

namespace skn::bench {

std::vector<Row> MeasureEditor(const Setting&) { return {}; }

std::vector<Row> MeasureFolder(const Setting&) { return {}; }

std::vector<Row> MeasureQtDrawing(int, const ByteBuffer&, const ByteBuffer&, int, int) {
    return {};
}

}  // namespace skn::bench

int main(int argc, char** argv) { return skn::bench::RunnerMain(argc, argv); }
