// text_bench.cpp -- laying out and emitting a 200-character string with the fixture's small font
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "game/memp/memp.h"
#include "game/text/text.h"
#include "platform/rom/rom.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture_text.h"
#include "support/boot_fixture.h"

namespace {

void BM_TextRender200(benchmark::State& state) {
    fixture::Image img = fixture::fxNewImage();
    fixture::fxPutFonts(img);
    testsupport::freshPool();
    testsupport::loadImageFile(img);
    load_font_tables();

    std::string text;
    for (int i = 0; text.size() < 200; i++) text += (i % 8 == 7) ? ' ' : char('A' + i % 26);
    // Lines of 40 characters fit the frame, so every glyph is drawn.
    for (size_t i = 40; i < text.size(); i += 40) text[i] = '\n';
    std::vector<Gfx> list(200 * TEXT_GLYPH_COMMANDS + 16);
    size_t emitted = 0;
    for (auto _ : state) {
        int32_t x = 1, y = 10;
        Gfx* end = textRender(list.data(), &x, &y, text.c_str(), ptrFontSmallChars, ptrFontSmall, 0xFFFFFFFF, 319,
                              200, 0, 0);
        emitted = size_t(end - list.data());
        benchmark::DoNotOptimize(end);
    }
    state.counters["commands"] = double(emitted);
    platformReleaseRom();
}
BENCHMARK(BM_TextRender200);

} // namespace
