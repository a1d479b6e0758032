// The material trace lines: their switches, first frames, budgets and filters, the effect label of a
// command, the tiles each unit prints, the sample and vertex texts, and every line field for field.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "renderer/gfx_address_map.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_diag_material.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_public.h"
#include "renderer/gfx_regions.h"
#include "renderer/gfx_settex.h"
#include "renderer/gfx_settex_sample.h"
#include "renderer/gfx_state.h"
#include "support/renderer_fixture.h"
#include "support/switches.h"
#include "support/text_lines.h"

namespace {

using testsupport::captured;
using testsupport::countOf;
using testsupport::setSwitch;

// Picks one of the four material traces, so that a single test loop can put the same check to
// several of them. The fixture's enable, prefix, tag and emit turn a value into the switch
// setting, the variable name, the line's tag and the emitter call.
enum class MatTrace { Settex, Cast, Bullet, Texgen };

// Whether `line` is what `fmt` prints: literals exactly, each conversion a token of its kind. The
// position of the first difference is returned in `where` (npos when the line matches).
bool printedByFormat(const std::string& fmt, const std::string& line, size_t* where) {
    // f walks the format and p walks the line; neither moves back, so a conversion that has taken
    // its characters is not tried again with fewer.
    size_t f = 0, p = 0;
    // Takes the run of characters that satisfy pred and moves p past it. It returns false when the
    // run is empty, which is how a missing number is noticed.
    auto digits = [&](auto pred) {
        const size_t start = p;
        while (p < line.size() && pred(static_cast<unsigned char>(line[p]))) p++;
        return p > start;
    };
    // Lower and upper case are kept apart, so a value printed with %X where the format has %llx
    // fails as soon as it holds a letter digit.
    auto hex = [](unsigned char c) { return std::isdigit(c) || (c >= 'a' && c <= 'f'); };
    auto hexUpper = [](unsigned char c) { return std::isdigit(c) || (c >= 'A' && c <= 'F'); };
    auto dec = [](unsigned char c) { return std::isdigit(c) != 0; };
    // Each turn handles one literal character or one whole conversion. `where` is set at the start
    // of the turn, so after a mismatch inside a number it points at the number's first character,
    // not at the digit that failed.
    while (f < fmt.size()) {
        *where = p;
        if (fmt[f] != '%') {
            if (p >= line.size() || line[p] != fmt[f]) return false;
            f++, p++;
            continue;
        }
        // A conversion runs from the percent sign to the first of these letters, so "%016llx" ends
        // at its x and "%.2f" at its f. A literal percent sign has no form here, and the formats
        // below hold none.
        const size_t end = fmt.find_first_of("dupsfxX", f + 1);
        const std::string spec = fmt.substr(f, end - f + 1);
        f = end + 1;
        if (spec == "%d" || spec == "%u") {
            // A minus sign is accepted for %d but not for %u, so a negative number printed in an
            // unsigned field is a mismatch.
            if (spec == "%d" && p < line.size() && line[p] == '-') p++;
            if (!digits(dec)) return false;
        } else if (spec == "%p") {
            // glibc prints a null pointer as "(nil)" and others as 0x with lower-case digits; both
            // forms are accepted. The assignment to p inside the condition steps over the 0x
            // before the digits are read.
            if (line.compare(p, 5, "(nil)") == 0) p += 5;
            else if (line.compare(p, 2, "0x") == 0 && (p += 2, digits(hex))) {
            } else return false;
        } else if (spec == "%s") {
            while (p < line.size() && line[p] != ' ' && line[p] != '\n' && (f >= fmt.size() || line[p] != fmt[f])) p++;
        } else if (spec == "%016llx" || spec == "%08X") {
            // The zero-padded forms must have their full width: 8 upper-case digits or 16
            // lower-case ones. A ninth digit is left in the line and then fails against the
            // literal that follows.
            const size_t n = spec == "%08X" ? 8 : 16;
            for (size_t i = 0; i < n; i++, p++)
                if (p >= line.size() || !(n == 8 ? hexUpper(line[p]) : hex(line[p]))) return false;
        } else if (spec == "%llx") {
            if (!digits(hex)) return false;
        } else if (spec.back() == 'f') {
            // The precision is the single digit after the point in the spec, so "%.6f" gives 6.
            // With "%.0f" it is 0 and no decimal point is accepted. Text such as "nan" or "inf"
            // fails at the digit check.
            const size_t decimals = static_cast<size_t>(spec[2] - '0');
            if (p < line.size() && line[p] == '-') p++;
            if (!digits(dec)) return false;
            if (decimals) {
                if (p >= line.size() || line[p] != '.') return false;
                p++;
                const size_t start = p;
                // The result is not needed, because the count below settles it: for "%.2f", "1.5"
                // has one decimal and "1.234" has three, and both are refused.
                digits(dec);
                if (p - start != decimals) return false;
            }
        } else {
            // A conversion this matcher does not know is a mismatch, so a new kind in a format has
            // to be added here first.
            return false;
        }
    }
    *where = p == line.size() ? std::string::npos : p;
    // The format is used up at this point, so text left over in the line is a mismatch as well,
    // with `where` at its first character.
    return p == line.size();
}

// The line formats, as the lines are specified.
const char* const kMaterialSettexHead =
    "[SETTEX-MATERIAL-CC] frame=%d tri=%d cmd=%p class=%s prop=%d cc=0x%016llx settexcc=0x%016llx effcc=0x%016llx "
    "opts=0x%08X texnum=%d gl=%u wh=%.0fx%.0f type=%u offset=%u minlod=%u lod=%u tile0=(%d,%u,%u,%u,%u,%u,%u,%u,%u) "
    "tile1=(%d,%u,%u,%u,%u,%u,%u,%u,%u) tilex0=(%u,%u,%u,%u,%u,%u,%u,%u) tilex1=(%u,%u,%u,%u,%u,%u,%u,%u) "
    "tex_used=(%d,%d) blend=%s alpha=%d fog=%d texedge=%d depth=(%d,%d,%d) prim=(%u,%u,%u,%u) env=(%u,%u,%u,%u) "
    "fogrgba=(%u,%u,%u,%u) shade0=(%u,%u,%u,%u) shade1=(%u,%u,%u,%u) shade2=(%u,%u,%u,%u) oml_raw=0x%08X oml=0x%08X "
    "omh=0x%08X geom=0x%08X lodgate={texlod=%d maxlod=%u cc_lod=%d settex_endpoint=%d allowfp=%d roommtx=%d "
    "mirror=%d,%d} screen_bbox=[%.2f,%.2f,%.2f,%.2f] screen_area2=%.2f fp0={valid=%d max=%.6f dudx=%.6f dvdx=%.6f "
    "dudy=%.6f dvdy=%.6f} fp1={valid=%d max=%.6f dudx=%.6f dvdx=%.6f dudy=%.6f dvdy=%.6f} ";

// The optional sample part at the end of the settex line. It has neither a leading space nor a
// newline, so a test must cut both away before matching it.
const char* const kMaterialSampleText =
    "sample=1 sample_valid=(%d,%d) interp=(tex=%s,input=%s) rgba_wh=%ux%u uv0=(%.6f,%.6f) xy0=(%d,%d) "
    "t0n=(%u,%u,%u,%u) t0l=(%u,%u,%u,%u) t0p=(%u,%u,%u,%u) uv1=(%.6f,%.6f) xy1=(%d,%d) t1n=(%u,%u,%u,%u) "
    "t1l=(%u,%u,%u,%u) t1p=(%u,%u,%u,%u) shadec=(%u,%u,%u,%u) lodc=%u fogc=(%u,%u,%u,%u) combN_float=(%u,%u,%u,%u) "
    "combL_float=(%u,%u,%u,%u) combL_255=(%u,%u,%u,%u) combL_256=(%u,%u,%u,%u) combP_float=(%u,%u,%u,%u) "
    "shaderN_comb=(%u,%u,%u,%u) shaderN_frag=(%u,%u,%u,%u) shaderL_comb=(%u,%u,%u,%u) shaderL_frag=(%u,%u,%u,%u) "
    "shaderP_comb=(%u,%u,%u,%u) shaderP_frag=(%u,%u,%u,%u)";

// The optional vertex part, which stands between the head and the sample part. The %s fields
// inside brackets end at the literal that follows them, so three names separated by commas are
// matched one by one.
const char* const kMaterialVertexText =
    "verts=1 vsrc=(%p,%p,%p) vtxcmd=(%p,%p,%p) vsrcseg=(0x%08X,0x%08X,0x%08X) vtxcmdseg=(0x%08X,0x%08X,0x%08X) "
    "vtxcmdsrc=(%p,%p,%p) vtxcmdsrcseg=(0x%08X,0x%08X,0x%08X) loadseq=(%u,%u,%u) slot=(%u,%u,%u) "
    "load=(%u:%u,%u:%u,%u:%u) decode=(%s,%s,%s) vroom=(%d,%d,%d) rawok=(%d,%d,%d) rawvtxok=(%d,%d,%d) "
    "vtxcmdok=(%d,%d,%d) vtxcmdfmt=(%s,%s,%s) vtxcmdw0=(0x%08X,0x%08X,0x%08X) vtxcmdw1=(0x%08X,0x%08X,0x%08X) "
    "rawrgba0=(%u,%u,%u,%u) rawrgba1=(%u,%u,%u,%u) rawrgba2=(%u,%u,%u,%u) rawvtx0=%s rawvtx1=%s rawvtx2=%s "
    "rawshade_delta0=(%d,%d,%d,%d) rawshade_delta1=(%d,%d,%d,%d) rawshade_delta2=(%d,%d,%d,%d) ob0=(%d,%d,%d) "
    "ob1=(%d,%d,%d) ob2=(%d,%d,%d) vuv0=(%.2f,%.2f) vuv1=(%.2f,%.2f) vuv2=(%.2f,%.2f) vclip0=(%.2f,%.2f,%.2f,%.2f) "
    "vclip1=(%.2f,%.2f,%.2f,%.2f) vclip2=(%.2f,%.2f,%.2f,%.2f)";

// The one format here with menu state, decoded render mode, lights and look-at vectors. It ends in
// a newline, as the cast and bullet formats do, so a line must have its newline back before it is
// matched.
const char* const kMaterialTexgenLine =
    "[TEXGEN-MATERIAL] frame=%d tri=%d menu=%d timer=%d cmd=%p class=%s effect=%s prop=%d cc=0x%016llx "
    "effcc=0x%016llx combcc=0x%016llx opts=0x%08X oml_raw=0x%08X oml=0x%08X omh=0x%08X geom=0x%08X first=%u base=%u "
    "mode_decode={z=%s cvg=%s aa=%d imrd=%d clr_on_cvg=%d cvg_x_alpha=%d alpha_cvg=%d force_bl=%d b1=(%u,%u,%u,%u) "
    "b2=(%u,%u,%u,%u)} inputs=%u lodfrac=%u texscale=(%u,%u) tex_used=(%d,%d) tex_wh=(%u,%u)/(%u,%u) tile0={td=%u "
    "fmt=%u siz=%u cms=%u cmt=%u pal=%u shift=%u,%u ul=%u,%u lr=%u,%u wh=%u,%u tmem=%u line=%u} load0={addr=%p "
    "size=%u full=%u line=%u dsize=%u dline=%u key=0x%llx} tile1={td=%u fmt=%u siz=%u cms=%u cmt=%u pal=%u "
    "shift=%u,%u ul=%u,%u lr=%u,%u wh=%u,%u tmem=%u line=%u} load1={addr=%p size=%u full=%u line=%u dsize=%u "
    "dline=%u key=0x%llx} sampler_linear=(%d,%d) sampler_wrap=(%u,%u)/(%u,%u) bound=(%u,%u) lights=%u "
    "ambient=(%u,%u,%u) light0_col=(%u,%u,%u) light0_dir=(%d,%d,%d) light0_coeff=(%.6f,%.6f,%.6f) "
    "lookatX=(%d,%d,%d) lookatX_coeff=(%.6f,%.6f,%.6f) lookatY=(%d,%d,%d) lookatY_coeff=(%.6f,%.6f,%.6f) "
    "prim=(%u,%u,%u,%u) env=(%u,%u,%u,%u) fogc=(%u,%u,%u,%u) shade0=(%u,%u,%u,%u) shade1=(%u,%u,%u,%u) "
    "shade2=(%u,%u,%u,%u) uvraw=(%.2f,%.2f;%.2f,%.2f;%.2f,%.2f) uvn0=(%.6f,%.6f;%.6f,%.6f;%.6f,%.6f) "
    "uvn1=(%.6f,%.6f;%.6f,%.6f;%.6f,%.6f) clip0=(%.2f,%.2f,%.2f,%.2f) clip1=(%.2f,%.2f,%.2f,%.2f) "
    "clip2=(%.2f,%.2f,%.2f,%.2f) ndc_ok=%d ndc=[%.3f,%.3f]-[%.3f,%.3f] area=%.6f mixedw=%d blend=%s api_blend=%s "
    "alpha=%d fog=%d texedge=%d noise=%d depth=(%d,%d,%d,%d,%d) mirror=(%d,%d) settex=%d\n";

// Coordinates and clip positions are separate fields per vertex here, uv0 to uv2 and clip0 to
// clip2, while the other two full-line formats group the raw coordinates in one uvraw field.
const char* const kMaterialCastLine =
    "[DISPLAYCAST-MATERIAL] frame=%d tri=%d cmd=%p class=%s effect=%s cc=0x%016llx effcc=0x%016llx "
    "combcc=0x%016llx opts=0x%08X oml_raw=0x%08X oml=0x%08X omh=0x%08X geom=0x%08X first=%u base=%u inputs=%u "
    "mapC=(%u,%u,%u,%u,%u,%u,%u) mapA=(%u,%u,%u,%u,%u,%u,%u) blend=%s alpha=%d fog=%d texedge=%d noise=%d "
    "depth=(%d,%d,%d,%d,%d) tex_used=(%d,%d) tex_wh=(%u,%u)/(%u,%u) sampler_linear=(%d,%d) "
    "sampler_wrap=(%u,%u)/(%u,%u) bound=(%u,%u) current_tex=(%p,%p) mirror=(%d,%d) settex={active=%d num=%d gl=%u "
    "fmt=%u siz=%u wh=%.0fx%.0f type=%u off=%u minlod=%u st0=(%d,%u,%u,%u,%u,%u,%u,%u,%u) "
    "st1=(%d,%u,%u,%u,%u,%u,%u,%u,%u)} tile0={td=%u fmt=%u siz=%u cms=%u cmt=%u pal=%u shift=%u,%u ul=%u,%u "
    "lr=%u,%u wh=%u,%u tmem=%u line=%u} load0={addr=%p size=%u full=%u line=%u dsize=%u dline=%u key=0x%llx} "
    "tile1={td=%u fmt=%u siz=%u cms=%u cmt=%u pal=%u shift=%u,%u ul=%u,%u lr=%u,%u wh=%u,%u tmem=%u line=%u} "
    "load1={addr=%p size=%u full=%u line=%u dsize=%u dline=%u key=0x%llx} prim=(%u,%u,%u,%u) env=(%u,%u,%u,%u) "
    "fogc=(%u,%u,%u,%u) shade0=(%u,%u,%u,%u) shade1=(%u,%u,%u,%u) shade2=(%u,%u,%u,%u) uv0=(%.2f,%.2f) "
    "uv1=(%.2f,%.2f) uv2=(%.2f,%.2f) clip0=(%.2f,%.2f,%.2f,%.2f) clip1=(%.2f,%.2f,%.2f,%.2f) "
    "clip2=(%.2f,%.2f,%.2f,%.2f) uvn0=(%.6f,%.6f;%.6f,%.6f;%.6f,%.6f) uvn1=(%.6f,%.6f;%.6f,%.6f;%.6f,%.6f) "
    "ndc_ok=%d ndc=[%.3f,%.3f]-[%.3f,%.3f] area=%.6f mixedw=%d\n";

// This one puts effect before class, the reverse of the cast and texgen lines, and its tile groups
// leave out shift and tmem. A change to the shared fields must keep these differences.
const char* const kMaterialBulletLine =
    "[BULLET-IMPACT-MATERIAL] frame=%d tri=%d cmd=%p effect=%s class=%s cc=0x%016llx effcc=0x%016llx "
    "combcc=0x%016llx opts=0x%08X oml_raw=0x%08X oml=0x%08X omh=0x%08X geom=0x%08X first=%u base=%u inputs=%u "
    "mapC=(%u,%u,%u,%u,%u,%u,%u) mapA=(%u,%u,%u,%u,%u,%u,%u) blend=%s alpha=%d fog=%d texedge=%d noise=%d "
    "depth=(%d,%d,%d,%d,%d) tex_used=(%d,%d) tex_wh=(%u,%u)/(%u,%u) bound=(%u,%u) tile0={td=%u fmt=%u siz=%u "
    "cms=%u cmt=%u pal=%u ul=%u,%u lr=%u,%u wh=%u,%u line=%u} load0={addr=%p size=%u full=%u line=%u dsize=%u "
    "dline=%u key=0x%llx} tile1={td=%u fmt=%u siz=%u cms=%u cmt=%u pal=%u ul=%u,%u lr=%u,%u wh=%u,%u line=%u} "
    "load1={addr=%p size=%u full=%u line=%u dsize=%u dline=%u key=0x%llx} prim=(%u,%u,%u,%u) env=(%u,%u,%u,%u) "
    "fogc=(%u,%u,%u,%u) shade0=(%u,%u,%u,%u) shade1=(%u,%u,%u,%u) shade2=(%u,%u,%u,%u) "
    "uvraw=(%.2f,%.2f;%.2f,%.2f;%.2f,%.2f) uvn0=(%.6f,%.6f;%.6f,%.6f;%.6f,%.6f) "
    "uvn1=(%.6f,%.6f;%.6f,%.6f;%.6f,%.6f) ndc_ok=%d ndc=[%.3f,%.3f]-[%.3f,%.3f] area=%.6f mixedw=%d\n";

// Texel (x, y) of a 4 x 4 copy: distinct in every channel.
std::array<uint8_t, 64> materialTexels() {
    // With i from 0 to 15, red climbs from 0 to 225, green falls from 200 to 50 and blue climbs
    // from 1 to 46, so no byte wraps and the texels stay distinct. Alpha is 255 throughout.
    std::array<uint8_t, 64> p{};
    for (int i = 0; i < 16; i++) {
        p[i * 4] = static_cast<uint8_t>(i * 15);
        p[i * 4 + 1] = static_cast<uint8_t>(200 - i * 10);
        p[i * 4 + 2] = static_cast<uint8_t>(i * 3 + 1);
        p[i * 4 + 3] = 255;
    }
    return p;
}

// Three loaded vertices with provenance, a combiner record with known input maps, tiles and load
// records, a texture bound by number with both tile states, and a label range around the command.
class MaterialTrace : public testsupport::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        g_frame_count_diag = 10;
        g_tri_count_diag = 3;
        cmds_.fill(Gfx{});
        // The command sits inside the range registered on the next line, so it carries the label
        // bullet_impact_decal. Without such a label the bullet-impact trace writes nothing.
        g_diag_current_cmd_addr = &cmds_[1];
        gfx_register_effect_dl_range("bullet_impact_decal", &cmds_[0], &cmds_[4]);
        // Clip positions x, y, z, w. The third vertex has twice the w of the others, so a
        // perspective-weighted average differs from a plain mean; the centroid test depends on
        // that.
        static const float pos[3][4] = {{-10, -10, 5, 20}, {10, -10, 5, 20}, {-10, 10, 5, 40}};
        for (int i = 0; i < 3; i++) {
            GfxLoadedVertex& v = vtx_[i];
            v = GfxLoadedVertex{};
            v.x = pos[i][0];
            v.y = pos[i][1];
            v.z = pos[i][2];
            v.w = pos[i][3];
            v.u = static_cast<float>(i * 32);
            v.v = static_cast<float>(i * 16);
            // Red is 100, 101, 102 and fog 0, 60, 120 over the three vertices, so a printed value
            // tells which vertex it came from. Green, blue and alpha are the same for all three.
            v.r = static_cast<uint8_t>(100 + i);
            v.g = 50;
            v.b = 25;
            v.a = 255;
            v.fog = static_cast<uint8_t>(i * 60);
            v.ob_x = static_cast<int16_t>(i - 1);
            v.src_room = -1;
            v.load_seq = 7;
            v.slot = static_cast<uint8_t>(i);
            v.count = 3;
            v.mtx_params = 0xFF;
        }
        // Has to follow the loop, since it works from the finished positions. A test that edits a
        // vertex afterwards keeps the metrics computed here.
        gfx_tri_compute_ndc_metrics(&vtx_[0], &vtx_[1], &vtx_[2], &metrics_);
        comb_ = GfxColorCombiner{};
        // Printed as combcc. It is not the key the settex list is matched against, which comes
        // from cc_word and opts.
        comb_.shader_id0 = 0x1122334455667788ull;
        for (int k = 0; k < 7; k++) {
            // The colour row holds 1 to 7 and the alpha row 8 to 14. No number occurs twice, so
            // swapped rows or a shifted index would show in mapC and mapA.
            comb_.shader_input_mapping[0][k] = static_cast<uint8_t>(k + 1);
            comb_.shader_input_mapping[1][k] = static_cast<uint8_t>(k + 8);
        }
        dims_[0] = GfxUnitDims{4, 4, 0, 0};
        dims_[1] = GfxUnitDims{4, 4, 0, 0};
        tri_ = GfxMaterialTri{};
        // tri_ holds pointers to the fixture's own vertices, metrics, combiner and dims, so a test
        // can change vtx_ or dims_ directly and the next emit sees it.
        for (int i = 0; i < 3; i++) tri_.v[i] = &vtx_[i];
        tri_.metrics = &metrics_;
        tri_.comb = &comb_;
        tri_.cc_word = 0x00FFFFFFFFFCF279ull;
        tri_.effcc = comb_.shader_id0;
        tri_.opts = 0x3;
        tri_.two_tile = true;
        // Unit 0 alone is in use from the start; a test that wants two samples sets tex_used[1]
        // itself.
        tri_.tex_used[0] = true;
        tri_.dims = dims_;
        tri_.blend = 1;
        tri_.lod = 64;
        tri_.inputs = 2;
        tri_.alpha = tri_.fog = true;
        tri_.depth_test = tri_.depth_cmp = true;
        // The texgen trace asks for this bit: with the geometry mode at zero,
        // LogoSwitchAloneTracesOnlyWhileTheTitleLogoIsShown gets no line.
        zcu.geometry_mode = G_TEXTURE_GEN_BIT;
        zlu.other_mode_h = 1u << 19; // no perspective halving: coordinates are texels
        pixels_ = materialTexels();
        // A plain pointer into this fixture's pixels_, which goes away with the test, so TearDown
        // sets it back to null.
        settex_rgba_pixels = pixels_.data();
        settex_rgba_w = settex_rgba_h = 4;
        settex_active = true;
        settex_texturenum = 42;
        // The two states differ in their fourth, fifth and last values, so a line that printed one
        // unit's state for both units would be caught.
        settex_tile_state[0] = GfxSettexTileState{1, 0, 2, 0, 0, 2, 2, 0, 0, 0, 0, 12, 12, 4, 4, 8, 0};
        settex_tile_state[1] = GfxSettexTileState{1, 0, 2, 1, 1, 2, 2, 0, 0, 0, 0, 12, 12, 4, 4, 8, 256};
    }
    void TearDown() override {
        // These globals outlive the fixture and two of them point into it. They are cleared so
        // that a later test does not read the pixels or commands of a test that is gone.
        settex_rgba_pixels = nullptr;
        settex_rgba_w = settex_rgba_h = 0;
        settex_active = false;
        g_diag_current_cmd_addr = nullptr;
        RendererTest::TearDown();
    }

    // Switches that turn one trace on.
    static void enable(MatTrace t) {
        switch (t) {
        // This switch holds a list of keys, so it needs a real value: "*" takes all keys, while an
        // empty text or "0" leaves the trace off.
        case MatTrace::Settex: setSwitch("HALVO_TRACE_SETTEX_MATERIAL_CC", "*"); break;
        // Being set is enough here, even to an empty text; the texgen switch below works the same
        // way.
        case MatTrace::Cast: setSwitch("HALVO_TRACE_DISPLAYCAST_MATERIALS", ""); break;
        case MatTrace::Bullet: setSwitch("HALVO_TRACE_BULLET_IMPACT_MATERIALS", "1"); break;
        case MatTrace::Texgen: setSwitch("HALVO_TRACE_TEXGEN_MATERIALS", ""); break;
        }
    }
    // The name of the trace's main variable. Tests append _BUDGET, _AFTER_FRAME or _EFFECT to it
    // to reach the variables that belong to the same trace.
    static const char* prefix(MatTrace t) {
        switch (t) {
        case MatTrace::Settex: return "HALVO_TRACE_SETTEX_MATERIAL_CC";
        case MatTrace::Cast: return "HALVO_TRACE_DISPLAYCAST_MATERIALS";
        case MatTrace::Bullet: return "HALVO_TRACE_BULLET_IMPACT_MATERIALS";
        default: return "HALVO_TRACE_TEXGEN_MATERIALS";
        }
    }
    // The tag that opens a material line. The settex announcement is worded with spaces instead of
    // hyphens, so counting tags does not count it.
    static const char* tag(MatTrace t) {
        switch (t) {
        case MatTrace::Settex: return "[SETTEX-MATERIAL-CC]";
        case MatTrace::Cast: return "[DISPLAYCAST-MATERIAL]";
        case MatTrace::Bullet: return "[BULLET-IMPACT-MATERIAL]";
        default: return "[TEXGEN-MATERIAL]";
        }
    }
    // Calls the emitter without any check of its own. Switch, budget, frame and filter are decided
    // inside the trace, which is the behaviour under test.
    void emit(MatTrace t) const {
        switch (t) {
        case MatTrace::Settex: gfx_trace_settex_material_cc_emit(tri_); break;
        case MatTrace::Cast: gfx_trace_displaycast_material_emit(tri_); break;
        case MatTrace::Bullet: gfx_trace_bullet_impact_material_emit(tri_); break;
        case MatTrace::Texgen: gfx_trace_texgen_material_emit(tri_); break;
        }
    }
    // Lines of one trace over n calls.
    size_t lines(MatTrace t, int n) const {
        // Counts tags rather than lines of output, so announcements do not matter. The trace's
        // budget is not reset here: two calls in one test draw on the same budget.
        const std::string out = captured([&] {
            for (int i = 0; i < n; i++) emit(t);
        });
        return countOf(out, tag(t));
    }
    std::string sampleText() const {
        char buf[GFX_MATERIAL_SAMPLE_TEXT_BYTES];
        gfx_material_sample_text(tri_, buf, sizeof buf);
        return buf;
    }
    std::string vertexText() const {
        char buf[GFX_MATERIAL_VERTEX_TEXT_BYTES];
        gfx_material_vertex_text(tri_, buf, sizeof buf);
        return buf;
    }

    // Stands in for a display list: the commands are never run, only their addresses are compared
    // with registered ranges. &cmds_[8] is one past the end and serves as a range end.
    std::array<Gfx, 8> cmds_{};
    GfxLoadedVertex vtx_[3];
    GfxTriMetrics metrics_{};
    GfxColorCombiner comb_{};
    GfxUnitDims dims_[2];
    GfxMaterialTri tri_{};
    std::array<uint8_t, 64> pixels_{};
};

// Returns the text between "name=" and the next space, or an empty string if the field is missing.
// The space put before the name keeps "cc" from matching inside "effcc", and it also means that a
// field at the very start of the text is not found.
std::string materialField(const std::string& line, const std::string& name) {
    const size_t at = line.find(" " + name + "=");
    if (at == std::string::npos) return "";
    // Skips the space before the name and the equals sign after it, hence the 2.
    const size_t start = at + name.size() + 2;
    // For the last field no space is found and the length becomes huge; substr then stops at the
    // end of the line, so a closing newline stays in the value.
    return line.substr(start, line.find(' ', start) - start);
}

TEST_F(MaterialTrace, SettexSwitchOffOrEmptyWritesNoLineAndNoAnnouncement) {
    // The cast gives the list one element type, const char*, since a bare nullptr beside string
    // literals would not deduce.
    for (const char* value : {static_cast<const char*>(nullptr), "", "0"}) {
        setSwitch("HALVO_TRACE_SETTEX_MATERIAL_CC", value);
        // Comes after the switch is set, so each pass starts with fresh trace state and its own
        // chance to announce.
        gfx_diag_material_reset();
        EXPECT_EQ(captured([&] { emit(MatTrace::Settex); }), "") << (value ? value : "unset");
    }
    setSwitch("HALVO_TRACE_SETTEX_MATERIAL_CC", "*");
    gfx_diag_material_reset();
    const std::string out = captured([&] {
        for (int i = 0; i < 3; i++) emit(MatTrace::Settex);
    });
    // Three calls give one announcement and three material lines: the announcement belongs to the
    // switch, not to the triangle.
    EXPECT_EQ(countOf(out, "[tolvex] TRACE SETTEX MATERIAL CC spec=* (HALVO_TRACE_SETTEX_MATERIAL_CC)\n"), 1u) << out;
    EXPECT_EQ(countOf(out, "[SETTEX-MATERIAL-CC] "), 3u);
}

TEST_F(MaterialTrace, SettexTraceNeedsATextureBoundByNumberAndAKeyInTheList) {
    uint8_t inputs[2][GFX_CC_MAX_INPUTS];
    // The key is computed here the way the test expects the trace to do it, from the combiner word
    // and the options. `inputs` is only there to receive the mapping the function also returns.
    const uint64_t cc = gfx_cc_compute_id(tri_.cc_word, tri_.opts, inputs);
    // Keys in the list are decimal, although the line prints them in hexadecimal.
    const std::string exact = std::to_string(cc);
    // The first case has "*" but no texture bound by number, so the list alone is not enough. The
    // key plus one must miss, and the range from one below to one above must hit.
    struct Case {
        std::string list;
        bool bound;
        bool written;
    } cases[] = {
        {"*", false, false},
        {exact, true, true},
        {"1," + exact, true, true},
        {std::to_string(cc + 1), true, false},
        {std::to_string(cc - 1) + "-" + std::to_string(cc + 1), true, true},
    };
    for (const Case& k : cases) {
        setSwitch("HALVO_TRACE_SETTEX_MATERIAL_CC", k.list.c_str());
        gfx_diag_material_reset();
        settex_active = k.bound;
        EXPECT_EQ(lines(MatTrace::Settex, 1), k.written ? 1u : 0u) << k.list << " bound=" << k.bound;
    }
}

TEST_F(MaterialTrace, SettexListIsTheVariablesCurrentText) {
    setSwitch("HALVO_TRACE_SETTEX_MATERIAL_CC", "*");
    EXPECT_EQ(lines(MatTrace::Settex, 1), 1u);
    // Changed behind the registry's back: the on/off cell stays, the list is read anew.
    setenv("HALVO_TRACE_SETTEX_MATERIAL_CC", "1", 1);
    // The text "1" still counts as on, but as a list it names only key 1, which this triangle does
    // not have.
    EXPECT_EQ(lines(MatTrace::Settex, 1), 0u);
    setenv("HALVO_TRACE_SETTEX_MATERIAL_CC", "*", 1);
    EXPECT_EQ(lines(MatTrace::Settex, 1), 1u);
}

// Each default is tested with a few more calls than it allows: 120 for settex, 96 for texgen, 64
// for bullet impact and 240 for the cast. A budget of -1 lifts the limit for the first three but
// gives the cast trace no lines at all.
TEST_F(MaterialTrace, BudgetsOfEachTrace) {
    struct Case {
        MatTrace trace;
        const char* budget;
        int calls;
        size_t written;
    } cases[] = {
        {MatTrace::Settex, nullptr, 125, 120}, {MatTrace::Settex, "-1", 130, 130}, {MatTrace::Settex, "0", 5, 0},
        {MatTrace::Settex, "2", 5, 2},         {MatTrace::Texgen, nullptr, 100, 96}, {MatTrace::Texgen, "-1", 100, 100},
        {MatTrace::Texgen, "0", 5, 0},         {MatTrace::Texgen, "2", 5, 2},        {MatTrace::Bullet, nullptr, 70, 64},
        {MatTrace::Bullet, "-1", 70, 70},      {MatTrace::Bullet, "0", 5, 0},        {MatTrace::Bullet, "2", 5, 2},
        {MatTrace::Cast, nullptr, 245, 240},   {MatTrace::Cast, "-1", 5, 0},         {MatTrace::Cast, "0", 5, 0},
        {MatTrace::Cast, "2", 5, 2},
    };
    for (const Case& k : cases) {
        // Both resets are needed for each case: one drops the variables of the case before, the
        // other starts the budgets afresh. Without them a used-up budget would carry over to the
        // next case.
        testsupport::clearAllSwitches();
        gfx_diag_env_reset();
        enable(k.trace);
        setSwitch((std::string(prefix(k.trace)) + "_BUDGET").c_str(), k.budget);
        EXPECT_EQ(lines(k.trace, k.calls), k.written) << tag(k.trace) << " budget " << (k.budget ? k.budget : "unset");
    }
}

TEST_F(MaterialTrace, AFrameBelowTheFirstFrameWritesNothingAndUsesNoBudget) {
    for (MatTrace t : {MatTrace::Settex, MatTrace::Cast, MatTrace::Bullet, MatTrace::Texgen}) {
        testsupport::clearAllSwitches();
        gfx_diag_env_reset();
        enable(t);
        setSwitch((std::string(prefix(t)) + "_AFTER_FRAME").c_str(), "5");
        setSwitch((std::string(prefix(t)) + "_BUDGET").c_str(), "1");
        g_frame_count_diag = 4;
        // These three calls come one frame too early. With a budget of 1, a single one of them
        // counted against it would leave nothing for frame 5 below.
        EXPECT_EQ(lines(t, 3), 0u) << tag(t);
        // The frame named by the switch is itself allowed, so the limit is inclusive.
        g_frame_count_diag = 5;
        EXPECT_EQ(lines(t, 3), 1u) << tag(t) << ": the one line the budget allows";
    }
}

TEST_F(MaterialTrace, LogoSwitchAloneTracesOnlyWhileTheTitleLogoIsShown) {
    // The general texgen switch stays unset, so the lines below can come only from this one, and
    // an empty value is enough to turn it on.
    setSwitch("HALVO_TRACE_QUELLSPAR_LOGO_MATERIALS", "");
    testsupport::rendererGame().currentMenu = 3;
    // Menu 3 gives nothing and menu 4 gives a line with all else unchanged, so the menu number is
    // what opens this trace.
    EXPECT_EQ(lines(MatTrace::Texgen, 1), 0u);
    testsupport::rendererGame().currentMenu = 4;
    testsupport::rendererGame().menuTimer = 77;
    const std::string out = captured([&] { emit(MatTrace::Texgen); });
    EXPECT_EQ(countOf(out, "[TEXGEN-MATERIAL] "), 1u);
    EXPECT_NE(out.find(" menu=4 timer=77 "), std::string::npos) << out;
    zcu.geometry_mode = 0;
    EXPECT_EQ(lines(MatTrace::Texgen, 1), 0u) << "texture generation off";
}

// The texture-generation filter takes "*" for every triangle; the bullet-impact trace needs its own
// label and has no "*" form.
TEST_F(MaterialTrace, EffectFilters) {
    setSwitch("HALVO_TRACE_TEXGEN_MATERIALS", "");
    setSwitch("HALVO_TRACE_BULLET_IMPACT_MATERIALS", "1");
    // A filter matches as a part of the label: "smoke" accepts "smoke_puff" and "decal" accepts
    // "bullet_impact_decal". An empty texgen filter acts like an unset one. The bullet trace takes
    // "*" as plain text, which its label does not contain.
    struct Case {
        MatTrace trace;
        const char* filter;
        const char* label; // range registered around the command, or none
        bool written;
    } cases[] = {
        {MatTrace::Texgen, "*", nullptr, true},
        {MatTrace::Texgen, "smoke", nullptr, false},
        {MatTrace::Texgen, "smoke", "smoke_puff", true},
        {MatTrace::Texgen, "smoke", "bullet_impact", false},
        {MatTrace::Texgen, "", nullptr, true},
        {MatTrace::Texgen, nullptr, nullptr, true},
        {MatTrace::Bullet, nullptr, "bullet_impact_decal", true},
        {MatTrace::Bullet, "decal", "bullet_impact_decal", true},
        {MatTrace::Bullet, "glass", "bullet_impact_decal", false},
        {MatTrace::Bullet, "*", "bullet_impact_decal", false},
        {MatTrace::Bullet, nullptr, "smoke_puff", false},
        {MatTrace::Bullet, nullptr, nullptr, false},
    };
    for (const Case& k : cases) {
        setSwitch((std::string(prefix(k.trace)) + "_EFFECT").c_str(), k.filter);
        // Removes the bullet_impact_decal range that SetUp registered, and the range of the case
        // before, so that the command has no label unless this case gives it one.
        gfx_regions_clear_frame_ranges();
        if (k.label) gfx_register_effect_dl_range(k.label, &cmds_[0], &cmds_[2]);
        EXPECT_EQ(lines(k.trace, 1), k.written ? 1u : 0u)
            << tag(k.trace) << " " << (k.filter ? k.filter : "unset") << " / " << (k.label ? k.label : "-");
    }
}

TEST_F(MaterialTrace, CastRollTracesUnknownAndChrpropDrawsOutsideProps) {
    setSwitch("HALVO_TRACE_DISPLAYCAST_MATERIALS", "");
    // Without an override, a draw is traced when it has no prop context and its class is unknown
    // or chrprop. Either _ALL variable lifts both conditions, as the room draw inside a prop and
    // the HUD draw show.
    struct Case {
        int32_t cls;
        bool prop;
        const char* all;
        bool written;
    } cases[] = {
        {GFX_DRAW_CLASS_UNKNOWN, false, nullptr, true},  {GFX_DRAW_CLASS_CHRPROP, false, nullptr, true},
        {GFX_DRAW_CLASS_ROOM, false, nullptr, false},    {GFX_DRAW_CLASS_CHRPROP, true, nullptr, false},
        {GFX_DRAW_CLASS_ROOM, true, "HALVO_TRACE_MATERIALS_ALL", true},
        {GFX_DRAW_CLASS_HUD, false, "HALVO_TRACE_DISPLAYCAST_MATERIALS_ALL", true},
    };
    for (const Case& k : cases) {
        // Both overrides are removed before each case, since one left over would make the later
        // refusals print.
        setSwitch("HALVO_TRACE_MATERIALS_ALL", nullptr);
        setSwitch("HALVO_TRACE_DISPLAYCAST_MATERIALS_ALL", nullptr);
        if (k.all) setSwitch(k.all, "0"); // presence: any value
        g_current_draw_class = k.cls;
        if (k.prop) gfx_set_prop_context(nullptr, 1, 2, 3, 0, 0, nullptr, 0, 0, 0, 255);
        else gfx_clear_prop_context();
        EXPECT_EQ(lines(MatTrace::Cast, 1), k.written ? 1u : 0u) << k.cls << " prop=" << k.prop;
    }
    // Draw class and prop context are globals, so they are put back for whatever runs next.
    gfx_clear_prop_context();
    g_current_draw_class = GFX_DRAW_CLASS_UNKNOWN;
}

TEST_F(MaterialTrace, NoUnitUsedWritesNoTexgenOrCastLineAndUsesNoBudget) {
    for (MatTrace t : {MatTrace::Texgen, MatTrace::Cast}) {
        testsupport::clearAllSwitches();
        gfx_diag_env_reset();
        enable(t);
        setSwitch((std::string(prefix(t)) + "_BUDGET").c_str(), "1");
        // With both units off, the three calls must print nothing and leave the budget of 1 whole;
        // the three calls after unit 1 is turned on then yield one line.
        tri_.tex_used[0] = tri_.tex_used[1] = false;
        EXPECT_EQ(lines(t, 3), 0u) << tag(t);
        tri_.tex_used[1] = true;
        EXPECT_EQ(lines(t, 3), 1u) << tag(t);
        tri_.tex_used[0] = true;
        tri_.tex_used[1] = false;
    }
}

TEST_F(MaterialTrace, OnlyUnitZeroGivesItsSampleAndZeroCombinerFields) {
    const std::string s = sampleText();
    EXPECT_EQ(materialField(s, "sample_valid"), "(1,0)") << s;
    // All texels have alpha 255, so a sample really taken from the texture cannot print as four
    // zeros.
    EXPECT_NE(materialField(s, "t0n"), "(0,0,0,0)") << s;
    EXPECT_EQ(materialField(s, "t1n"), "(0,0,0,0)");
    EXPECT_EQ(materialField(s, "lodc"), "64");
    // The combiner results mix both units, so with one unit missing they stay zero instead of
    // showing half a blend.
    for (const char* name : {"combN_float", "combL_float", "combL_255", "combL_256", "combP_float", "shaderN_comb",
                             "shaderN_frag", "shaderL_comb", "shaderL_frag", "shaderP_comb", "shaderP_frag"})
        EXPECT_EQ(materialField(s, name), "(0,0,0,0)") << name;

    // Both units valid: the level blend of the two bilinear samples, three ways.
    tri_.tex_used[1] = true;
    const std::string both = sampleText();
    EXPECT_EQ(materialField(both, "sample_valid"), "(1,1)") << both;
    GfxSettexSample s0, s1;
    // The reference samples come straight from the sampler, with the same triangle, options and
    // dims that the text was made from.
    ASSERT_TRUE(gfx_sample_settex_unit_center(tri_.v, tri_.opts, 0, &dims_[0], &s0));
    ASSERT_TRUE(gfx_sample_settex_unit_center(tri_.v, tri_.opts, 1, &dims_[1], &s1));
    const std::string shadec = materialField(both, "shadec");
    uint8_t shade[4];
    unsigned sh[4];
    // The shade is read back from the printed text instead of being worked out again, so this
    // check concerns the blend step alone. sscanf needs unsigned targets for %u, hence the copy
    // into bytes afterwards.
    ASSERT_EQ(std::sscanf(shadec.c_str(), "(%u,%u,%u,%u)", &sh[0], &sh[1], &sh[2], &sh[3]), 4) << shadec;
    for (int k = 0; k < 4; k++) shade[k] = static_cast<uint8_t>(sh[k]);
    uint8_t f[4], d[4], r[4];
    // 64 is the lod that SetUp stores in tri_. The call returns three versions of the blend in f,
    // d and r; the second is the one compared with combL_255.
    gfx_eval_settex_lod_shade_sample(s0.linear, s1.linear, shade, 64, f, d, r);
    char want[64];
    std::snprintf(want, sizeof want, "(%u,%u,%u,%u)", d[0], d[1], d[2], d[3]);
    EXPECT_EQ(materialField(both, "combL_255"), want);
}

// Vertex 2's red is raised on purpose. With SetUp's 102 the weighted value would be 100.8 and the
// plain mean 101, and both would print as 101; with 110 they print as 102 and 104.
TEST_F(MaterialTrace, ShadeAndFogAtTheCentroid) {
    // Red 100, 101, 110 at w 20, 20, 40: (5 + 5.05 + 2.75) / 0.125 = 102.4; the plain mean 103.7.
    // Fog 0, 60, 120: (0 + 3 + 3) / 0.125 = 48; the plain mean 60.
    vtx_[2].r = 110;
    // The first three values go to fogc as they are. The 9 appears only when fog is fixed;
    // otherwise the fourth value comes from the vertices.
    zlu.fog_color = GfxColor{1, 2, 3, 9};
    // Option 0x8000 turns the shade to the plain mean and leaves fog weighted, while 0x10000 does
    // the same for fog alone, giving 60 instead of 48. The two must stay independent.
    struct Case {
        uint32_t opts;
        bool fixed;
        const char* shadec;
        const char* fogc;
    } cases[] = {
        {0x0, false, "(102,50,25,255)", "(1,2,3,48)"},
        {0x8000, false, "(104,50,25,255)", "(1,2,3,48)"},
        {0x10000, false, "(102,50,25,255)", "(1,2,3,60)"},
        {0x0, true, "(102,50,25,255)", "(1,2,3,9)"},
    };
    for (const Case& k : cases) {
        tri_.opts = k.opts;
        tri_.fog_fixed = k.fixed;
        const std::string s = sampleText();
        EXPECT_EQ(materialField(s, "shadec"), k.shadec) << std::hex << k.opts;
        EXPECT_EQ(materialField(s, "fogc"), k.fogc) << std::hex << k.opts << " fixed=" << k.fixed;
    }
}

TEST_F(MaterialTrace, EffectLabelTakesTheNarrowestRangeAndTheLaterOfEqualOnes) {
    gfx_regions_clear_frame_ranges();
    g_diag_current_cmd_addr = &cmds_[2];
    EXPECT_EQ(gfx_current_effect_label(), nullptr);
    const char* inherited = "inherited_smoke";
    // The inherited label is looked up by display-list depth and serves only while no registered
    // range holds the command.
    dl_depth = 3;
    g_dl_effect_label_stack[3] = inherited;
    EXPECT_STREQ(gfx_current_effect_label(), inherited);
    gfx_register_effect_dl_range("outer", &cmds_[0], &cmds_[8]);
    gfx_register_effect_dl_range("inner", &cmds_[1], &cmds_[4]);
    // As wide as "outer" and registered after "inner", so it shows that a narrow range wins over a
    // later one.
    gfx_register_effect_dl_range("wide", &cmds_[0], &cmds_[8]);
    EXPECT_STREQ(gfx_current_effect_label(), "inner") << "the narrower of nested ranges";
    // Three commands wide, like "inner", and both hold command 2, so only the order of
    // registration can decide between them.
    gfx_register_effect_dl_range("inner_again", &cmds_[2], &cmds_[5]);
    EXPECT_STREQ(gfx_current_effect_label(), "inner_again") << "of equal widths, the later registered";
    // Command 6 lies outside both three-command ranges. "outer" and "wide" remain, each eight
    // commands wide, and the later one wins.
    g_diag_current_cmd_addr = &cmds_[6];
    EXPECT_STREQ(gfx_current_effect_label(), "wide");
    gfx_regions_clear_frame_ranges();
    dl_depth = 64;
    EXPECT_EQ(gfx_current_effect_label(), nullptr) << "no inherited label deeper than 63";
    dl_depth = 0;
    // The stack is global, so the entry is cleared before the test goes on. With no label left,
    // the cast line prints a dash.
    g_dl_effect_label_stack[3] = nullptr;

    setSwitch("HALVO_TRACE_DISPLAYCAST_MATERIALS", "");
    const std::string out = captured([&] { emit(MatTrace::Cast); });
    EXPECT_EQ(materialField(out, "effect"), "-") << out;
}

TEST_F(MaterialTrace, TilesOfTheTwoUnits) {
    static uint8_t image[64];
    zlu.tiles[4].tmem = 40;
    zlu.tiles[5].tmem = 700; // beyond texture memory: record 0
    // In these cases, two tiles with levels on give unit 1 the next tile if its load record is
    // filled, and otherwise repeat unit 0: base 3 gives 3,4 loaded but 3,3 empty, and base 7 gives
    // 7,7. Without either setting the next tile wraps, so 7 gives 7,0. Base 9 is no tile and gives
    // 0,0.
    struct Case {
        uint8_t base;
        bool twoTile, lodMode, loaded;
        int unit0, unit1;
    } cases[] = {
        {7, true, true, false, 7, 7},  {7, true, false, false, 7, 0}, {7, false, true, false, 7, 0},
        {3, true, true, true, 3, 4},   {3, true, true, false, 3, 3},  {3, false, true, false, 3, 4},
        {9, true, true, true, 0, 0},   {4, true, true, false, 4, 4},
    };
    for (const Case& k : cases) {
        zlu.tex_lod_enabled = k.lodMode;
        zlu.tex_detail = 0;
        zlu.texture_levels = 2;
        // Records 40 and 0 are the ones tiles 4 and 5 resolve to. They are emptied for each case,
        // or the loaded case would leave its record behind for the ones after it.
        zlu.tmem_loads[40] = GfxTmemLoad{};
        zlu.tmem_loads[0] = GfxTmemLoad{};
        if (k.loaded) {
            zlu.tmem_loads[40].addr = reinterpret_cast<uintptr_t>(image);
            zlu.tmem_loads[40].size = 64;
            zlu.tmem_loads[40].line = 8;
        }
        int tiles[2];
        gfx_material_unit_tiles(k.base, k.twoTile, tiles);
        EXPECT_EQ(tiles[0], k.unit0) << int(k.base) << " lod=" << k.lodMode << " loaded=" << k.loaded;
        EXPECT_EQ(tiles[1], k.unit1) << int(k.base) << " lod=" << k.lodMode << " loaded=" << k.loaded;
    }
    // A texture-memory address of 512 or more prints load record 0.
    zlu.tex_lod_enabled = 0;
    // An odd size that appears nowhere else, so finding it in load1 proves that tile 5 was sent to
    // record 0.
    zlu.tmem_loads[0].size = 4321;
    zlu.tmem_loads[0].line = 16;
    // The last case of the loop left this record empty, so the address stays null and load0 prints
    // (nil) beside the size set here.
    zlu.tmem_loads[40].size = 64;
    tri_.base_tile = 4;
    setSwitch("HALVO_TRACE_TEXGEN_MATERIALS", "");
    const std::string out = captured([&] { emit(MatTrace::Texgen); });
    EXPECT_NE(out.find(" tile0={td=4 "), std::string::npos) << out;
    EXPECT_NE(out.find(" load0={addr=(nil) size=64 "), std::string::npos) << out;
    EXPECT_NE(out.find(" tile1={td=5 "), std::string::npos) << out;
    EXPECT_NE(out.find(" tmem=700 line=0} load1={addr=(nil) size=4321 full=0 line=16 dsize=0 dline=16 "),
              std::string::npos)
        << out;
}

TEST_F(MaterialTrace, VertexTextResolvesSourcesSegmentsAndCommands) {
    // Vertex 0: a known source vertex inside segment 6, loaded by a console command naming it through
    // segment 6. Vertex 1: the same command word naming it through the token map. Vertex 2: nothing known.
    alignas(16) static uint8_t segment[64];
    // Bytes 16 to 31 hold A0 to AF, one source vertex whose every byte differs, so a wrong offset
    // or order shows in the printed bytes.
    for (int i = 0; i < 16; i++) segment[16 + i] = static_cast<uint8_t>(0xA0 + i);
    alignas(8) static uint8_t commands[16] = {0x04, 0x00, 0x00, 0x30, 0x06, 0x00, 0x00, 0x10};
    const uint32_t token = gfx_ptr_token(segment + 16);
    // Avoids the segment number that the token itself would seem to name. Otherwise the second
    // command's word could resolve through the segment table and the token map would go untested.
    const int seg = ((token >> 24) & 0xF) == 6 ? 5 : 6;
    std::memset(gfx_segment_table, 0, sizeof gfx_segment_table);
    gfx_segment_table[seg] = reinterpret_cast<uintptr_t>(segment);
    commands[4] = static_cast<uint8_t>(seg);
    // Writes the token most significant byte first, as the first command's words are laid out, so
    // both commands can be read in the same byte order.
    for (int i = 0; i < 4; i++) commands[12 + i] = static_cast<uint8_t>(token >> (24 - 8 * i));
    commands[8] = 0x04;
    // The test relies on this registration for its commands; both are then reported in "be"
    // format, while vertex 2, which has no command, is reported as "none".
    gfx_register_qzo_dl_region(commands, sizeof commands);
    vtx_[0].src_addr = reinterpret_cast<uintptr_t>(segment + 16);
    vtx_[0].source_kind = 2;
    vtx_[0].src_room = 4;
    vtx_[0].cmd_addr = reinterpret_cast<uintptr_t>(commands);
    // Vertex 1 gets a command but no source address. Its vsrcseg and rawok therefore stay zero,
    // although the source named by its command does resolve.
    vtx_[1].cmd_addr = reinterpret_cast<uintptr_t>(commands + 8);
    vtx_[1].source_kind = 1;

    const std::string t = vertexText();
    size_t where = 0;
    EXPECT_TRUE(printedByFormat(kMaterialVertexText, t, &where)) << t.substr(where) << "\n" << t;
    char want[128];
    // The source lies 16 bytes into the segment, so with segment 6 the expected address is
    // 0x06000010.
    std::snprintf(want, sizeof want, "(0x%02X000010,0x00000000,0x00000000)", seg);
    EXPECT_EQ(materialField(t, "vsrcseg"), want);
    std::snprintf(want, sizeof want, "(0x%02X000010,0x%02X000010,0x00000000)", seg, seg);
    EXPECT_EQ(materialField(t, "vtxcmdsrcseg"), want) << "by segment, then by token";
    EXPECT_EQ(materialField(t, "vtxcmdfmt"), "(be,be,none)");
    EXPECT_EQ(materialField(t, "vtxcmdok"), "(1,1,0)");
    EXPECT_EQ(materialField(t, "decode"), "(qzo-base,qzo-tolvexx,pc)");
    EXPECT_EQ(materialField(t, "vroom"), "(4,-1,-1)");
    EXPECT_EQ(materialField(t, "rawok"), "(1,0,0)");
    EXPECT_EQ(materialField(t, "rawvtxok"), "(1,0,0)");
    // The colour is the last four bytes of the 16-byte vertex, AC to AF, which is 172 to 175.
    EXPECT_EQ(materialField(t, "rawrgba0"), "(172,173,174,175)");
    EXPECT_EQ(materialField(t, "rawrgba2"), "(0,0,0,0)");
    EXPECT_EQ(materialField(t, "rawvtx0"), "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF");
    EXPECT_EQ(materialField(t, "rawvtx2"), std::string(32, '0'));
    // Loaded colour minus raw colour: 100-172, 50-173, 25-174 and 255-175. Vertex 2 has no raw
    // data, so its delta is simply its own colour, 102,50,25,255.
    EXPECT_EQ(materialField(t, "rawshade_delta0"), "(-72,-123,-149,80)");
    EXPECT_EQ(materialField(t, "rawshade_delta2"), "(102,50,25,255)");
    EXPECT_EQ(materialField(t, "load"), "(0:3,0:3,0:3)");
    EXPECT_EQ(materialField(t, "ob0"), "(-1,0,0)");
    // The region is global and names a local array, so it is taken out again before other tests
    // look up commands.
    gfx_unregister_qzo_dl_region(commands, sizeof commands);
}

TEST_F(MaterialTrace, TextsAreCutAtTheirBuffers) {
    vtx_[0].x = 3e38f; // the widest numbers a clip coordinate prints
    char small[64];
    // The fill makes an overrun visible: the call is told of 40 bytes, so byte 40 must still be an
    // x.
    std::memset(small, 'x', sizeof small);
    const size_t n = gfx_material_vertex_text(tri_, small, 40);
    // The result is the number of characters kept, without the terminator: 39 in a buffer of 40,
    // and 0 in the one-byte buffer below, which holds the terminator alone.
    EXPECT_EQ(n, 39u);
    EXPECT_EQ(small[39], '\0');
    EXPECT_EQ(small[40], 'x') << "nothing written past the buffer";
    EXPECT_EQ(gfx_material_sample_text(tri_, small, 1), 0u);
    EXPECT_EQ(small[0], '\0');
}

// Every line as its format prints it, field for field.
TEST_F(MaterialTrace, EachLineFollowsItsFormat) {
    setSwitch("HALVO_TRACE_SETTEX_MATERIAL_CC", "*");
    // These two switches add the vertex and sample texts to the settex line, which is cut into its
    // three parts below.
    setSwitch("HALVO_TRACE_SETTEX_MATERIAL_CC_VERTS", "1");
    setSwitch("HALVO_TRACE_SETTEX_MATERIAL_CC_SAMPLES", "1");
    setSwitch("HALVO_TRACE_DISPLAYCAST_MATERIALS", "");
    setSwitch("HALVO_TRACE_BULLET_IMPACT_MATERIALS", "1");
    setSwitch("HALVO_TRACE_TEXGEN_MATERIALS", "");
    tri_.tex_used[1] = true;
    // Of the counted lights the last is the ambient one, so lights[1] supplies ambient and
    // lights[0] the first directional light.
    zcu.num_lights = 2;
    zcu.lights[1].col[0] = 30;
    zcu.lights[0].dir[1] = -127;
    zlu.other_mode_l = 0xC81049D8; // xlu, wrap, aa, imrd, clr_on_cvg, force_bl
    const std::string out = captured([&] {
        for (MatTrace t : {MatTrace::Settex, MatTrace::Cast, MatTrace::Bullet, MatTrace::Texgen}) emit(t);
    });
    const auto ls = testsupport::linesOf(out);
    std::vector<std::string> lines; // after the announcements of the SETTEX line and its two texts
    // Drops the announcements and puts back the newline that the full-line formats end with. The
    // lines keep the order of the emit calls, so index 1 is the cast and index 3 the texgen line.
    for (const std::string& l : ls)
        if (l.rfind("[tolvex]", 0) != 0) lines.push_back(l + "\n");
    ASSERT_EQ(lines.size(), 4u) << out;

    const std::string& settex = lines[0];
    // Finds the space before the vertex text. The head format ends with that space, so the head is
    // matched with it included and the vertex text starts one character later.
    const size_t head = settex.find(" verts=1 ");
    ASSERT_NE(head, std::string::npos) << settex;
    size_t where = 0;
    EXPECT_TRUE(printedByFormat(kMaterialSettexHead, settex.substr(0, head + 1), &where)) << settex.substr(where);
    const size_t sample = settex.find(" sample=1 ");
    ASSERT_NE(sample, std::string::npos);
    EXPECT_TRUE(printedByFormat(kMaterialVertexText, settex.substr(head + 1, sample - head - 1), &where));
    // The 2 takes off the space before the sample text and the newline at the end of the line,
    // neither of which is in the format.
    EXPECT_TRUE(printedByFormat(kMaterialSampleText, settex.substr(sample + 1, settex.size() - sample - 2), &where))
        << settex.substr(sample + 1 + where);
    EXPECT_TRUE(printedByFormat(kMaterialCastLine, lines[1], &where)) << lines[1].substr(where);
    EXPECT_TRUE(printedByFormat(kMaterialBulletLine, lines[2], &where)) << lines[2].substr(where);
    EXPECT_TRUE(printedByFormat(kMaterialTexgenLine, lines[3], &where)) << lines[3].substr(where);

    EXPECT_EQ(materialField(settex, "texnum"), "42");
    EXPECT_EQ(materialField(settex, "tile1"), "(1,1,1,0,0,0,0,4,4)");
    EXPECT_EQ(materialField(settex, "tilex1"), "(0,2,2,2,8,256,12,12)");
    // Dividing by w gives x of -0.5, 0.5 and -0.25 and y of -0.5, -0.5 and 0.25. Spread over 320,
    // x runs from 80 to 240; flipped and spread over 240, y runs from 90 to 180.
    EXPECT_EQ(materialField(settex, "screen_bbox"), "[80.00,90.00,240.00,180.00]") << settex;
    EXPECT_EQ(materialField(lines[1], "mapC"), "(1,2,3,4,5,6,7)");
    EXPECT_EQ(materialField(lines[1], "mapA"), "(8,9,10,11,12,13,14)");
    EXPECT_EQ(materialField(lines[1], "combcc"), "0x1122334455667788");
    EXPECT_EQ(materialField(lines[2], "effect"), "bullet_impact_decal");
    EXPECT_EQ(lines[2].find(" shift="), std::string::npos);
    const std::string& texgen = lines[3];
    // The blender selectors are the upper half of the mode word, 0xC810, read as bit pairs:
    // 3,0,2,0,0,1,0,0. The pairs alternate between the two cycles, so b1 takes 3,2,0,0 and b2
    // takes 0,0,1,0.
    EXPECT_NE(texgen.find(" mode_decode={z=xlu cvg=wrap aa=1 imrd=1 clr_on_cvg=1 cvg_x_alpha=0 alpha_cvg=0 force_bl=1 "
                          "b1=(3,2,0,0) b2=(0,0,1,0)} "),
              std::string::npos)
        << texgen;
    EXPECT_EQ(materialField(texgen, "ambient"), "(30,0,0)");
    EXPECT_EQ(materialField(texgen, "light0_dir"), "(0,-127,0)");
    EXPECT_EQ(materialField(texgen, "api_blend"), "alpha");
    // The newline belongs to the value because this is the last field and materialField cuts only
    // at a space.
    EXPECT_EQ(materialField(texgen, "settex"), "1\n");
}

TEST_F(MaterialTrace, ApiBlendNames) {
    setSwitch("HALVO_TRACE_TEXGEN_MATERIALS", "");
    setSwitch("HALVO_TRACE_TEXGEN_MATERIALS_BUDGET", "-1");
    // The words ending in 49D8 and 4DD8 differ in one bit of the depth mode, which turns
    // translucent into decal. The coverage-memory experiment renames the first and leaves the
    // second as plain alpha. The stencil name appears with alpha on or off.
    struct Case {
        const char* experiment;
        uint32_t raw;
        int32_t blend;
        bool alpha;
        const char* name;
    } cases[] = {
        {nullptr, 0x00504DD8, 0, false, "disabled"},
        {nullptr, 0x00504DD8, 1, true, "alpha"},
        {"HALVO_DIAG_XLU_ZLU_CVG_MEMORY_BLEND_CC", 0x005049D8, 1, true, "alpha_zlu_cvg_memory"},
        {"HALVO_DIAG_XLU_ZLU_CVG_MEMORY_BLEND_CC", 0x00504DD8, 1, true, "alpha"},
        {"HALVO_DIAG_XLU_ZLU_MEMORY_BLEND_CC", 0x00504DD8, 1, true, "alpha_zlu_memory"},
        {"HALVO_DIAG_XLU_COVERAGE_STENCIL_CC", 0x005049D8, 1, true, "alpha_cvg_wrap_stencil"},
        {"HALVO_DIAG_XLU_COVERAGE_STENCIL_CC", 0x005049D8, 1, false, "alpha_cvg_wrap_stencil"},
        {"HALVO_DIAG_XLU_COVERAGE_A2C", 0x00504888, 1, true, "alpha_coverage"},
        {nullptr, 0x00504888, 1, true, "alpha"},
    };
    for (const Case& k : cases) {
        // Sets the case's experiment and removes the other three, so at most one can influence the
        // name.
        for (const char* e : {"HALVO_DIAG_XLU_ZLU_CVG_MEMORY_BLEND_CC", "HALVO_DIAG_XLU_ZLU_MEMORY_BLEND_CC",
                              "HALVO_DIAG_XLU_COVERAGE_STENCIL_CC", "HALVO_DIAG_XLU_COVERAGE_A2C"})
            setSwitch(e, k.experiment && std::strcmp(e, k.experiment) == 0 ? "*" : nullptr);
        zlu.other_mode_l = k.raw;
        tri_.blend = k.blend;
        tri_.alpha = k.alpha;
        const std::string out = captured([&] { emit(MatTrace::Texgen); });
        // The search starts at the line's tag, so text printed before it cannot supply the field.
        // If no line was written, find returns npos and substr throws, which fails the test.
        EXPECT_EQ(materialField(out.substr(out.find("[TEXGEN-MATERIAL]")), "api_blend"), k.name)
            << (k.experiment ? k.experiment : "-") << std::hex << " 0x" << k.raw;
    }
}

} // namespace
