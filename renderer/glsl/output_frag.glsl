#version 330 core
// The backend defines OUTPUT_POST, OUTPUT_NEIGHBOURHOOD and OUTPUT_ONE_TEXEL (0 or 1) after the first
// line: whether this build carries the post-processing chain at all, its effects that read around a
// pixel (ambient occlusion, FXAA, bloom, sharpening), and whether it draws a picture at its own size in
// the bilinear mode, where each pixel is one texel. A software GL runs every branch of a program whether the
// uniforms take it or not, so each pass uses the smallest build that holds what it applies.
in vec2 vTexCoord;
out vec4 fragColor;
uniform sampler2D uTex;
uniform sampler2D uDepthTex;
uniform vec2 uSrcSize;
uniform vec2 uDstSize;
uniform float uColorScale, uColorBias, uGamma, uSaturation, uContrast, uBrightness, uVignette;
uniform float uBloomThreshold, uBloomIntensity, uSsaoRadius, uSsaoIntensity, uSsaoAspect, uSsaoProjA, uSsaoProjB;
uniform float uSharpen, uLevelSat, uLevelCon;
uniform vec3 uColorTint;
uniform int uApplyPost, uDither, uBloom, uSsao, uFilterMode, uFxaa, uTonemap, uRgb555;

vec4 fetchClamped(ivec2 p) {
    ivec2 size = ivec2(uSrcSize);
    return texelFetch(uTex, clamp(p, ivec2(0), size - 1), 0);
}

// Source colour for a destination position by the filter mode. Every mode reads the same four texels
// (the nearest modes give the first all the weight), since every branch is run anyway.
vec4 sampleSource(vec2 dst) {
#if OUTPUT_ONE_TEXEL
    return fetchClamped(ivec2(dst));
#else
    ivec2 i;
    vec2 f = vec2(0.0);
    bool outside = false;
    if (uFilterMode == 0) {
        vec2 pos = dst * uSrcSize / uDstSize - 0.5;
        vec2 base = floor(pos);
        f = pos - base;
        i = ivec2(base);
        if (pos.x < 0.0 || i.x >= int(uSrcSize.x) - 1) f.x = 0.0;
        if (pos.y < 0.0 || i.y >= int(uSrcSize.y) - 1) f.y = 0.0;
    } else if (uFilterMode == 1) {
        i = ivec2(floor(dst * uSrcSize / uDstSize));
    } else if (uFilterMode == 2) {
        float scale = min(uDstSize.x / uSrcSize.x, uDstSize.y / uSrcSize.y);
        vec2 fit = uSrcSize * scale;
        vec2 offset = floor((uDstSize - fit) * 0.5);
        vec2 p = dst - offset;
        outside = p.x < 0.0 || p.y < 0.0 || p.x >= fit.x || p.y >= fit.y;
        i = ivec2(floor(p / scale));
    } else {
        float dstAspect = uDstSize.x / uDstSize.y;
        vec2 region = uSrcSize;
        if (uSrcSize.x / uSrcSize.y > dstAspect) region.x = uSrcSize.y * dstAspect;
        else region.y = uSrcSize.x / dstAspect;
        vec2 origin = floor((uSrcSize - region) * 0.5);
        i = ivec2(floor(origin + dst * region / uDstSize));
    }
    vec4 c00 = fetchClamped(i);
    vec4 c10 = fetchClamped(i + ivec2(1, 0));
    vec4 c01 = fetchClamped(i + ivec2(0, 1));
    vec4 c11 = fetchClamped(i + ivec2(1, 1));
    vec4 c = mix(mix(c00, c10, f.x), mix(c01, c11, f.x), f.y);
    return outside ? vec4(0.0, 0.0, 0.0, 1.0) : c;
#endif
}

float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

#if OUTPUT_NEIGHBOURHOOD
float viewDepth(vec2 uv) {
    float d = texture(uDepthTex, uv).r;
    return uSsaoProjB / (uSsaoProjA + 2.0 * d - 1.0);
}
#endif

// The 4 x 4 ordered-dither table of sixteenths, rows (0, 8, 2, 10), (12, 4, 14, 6), (3, 11, 1, 9),
// (15, 7, 13, 5), from the bits of x xor y and of y (a table indexed per pixel costs a software GL far
// more).
float bayer(ivec2 p) {
    int a = (p.x ^ p.y) & 3, b = p.y & 3;
    int v = ((a & 1) << 3) | ((b & 1) << 2) | (a & 2) | (b >> 1);
    return float(v) / 16.0;
}

void main() {
    vec2 dst = gl_FragCoord.xy;
    vec4 color = sampleSource(dst);
#if OUTPUT_POST
    bool post = uApplyPost == 1;
#endif

#if OUTPUT_NEIGHBOURHOOD
    if (uSsao == 1) {
        float d = texture(uDepthTex, vTexCoord).r;
        if (d < 0.99999) {
            float z = uSsaoProjB / (uSsaoProjA + 2.0 * d - 1.0);
            float occlusion = 0.0;
            for (int k = 0; k < 8; ++k) {
                float a = float(k) * 0.78539816;
                vec2 dir = vec2(cos(a) / max(uSsaoAspect, 0.001), sin(a));
                for (int s = 1; s <= 2; ++s) {
                    float nz = viewDepth(vTexCoord + dir * uSsaoRadius * float(s));
                    float dz = z - nz;
                    if (dz > 0.015 * z && dz < 0.12 * z) occlusion += 1.0 / float(s);
                }
            }
            float ao = occlusion / 12.0;
            color.rgb *= clamp(1.0 - uSsaoIntensity * ao, 0.0, 1.0);
        }
    }

    if (post && uFxaa == 1) {
        vec3 rgbM = color.rgb;
        float lM = luma(rgbM);
        float lN = luma(sampleSource(dst + vec2(0.0, 1.0)).rgb);
        float lS = luma(sampleSource(dst + vec2(0.0, -1.0)).rgb);
        float lW = luma(sampleSource(dst + vec2(-1.0, 0.0)).rgb);
        float lE = luma(sampleSource(dst + vec2(1.0, 0.0)).rgb);
        float lNW = luma(sampleSource(dst + vec2(-1.0, 1.0)).rgb);
        float lNE = luma(sampleSource(dst + vec2(1.0, 1.0)).rgb);
        float lSW = luma(sampleSource(dst + vec2(-1.0, -1.0)).rgb);
        float lSE = luma(sampleSource(dst + vec2(1.0, -1.0)).rgb);
        float lMin = min(lM, min(min(lN, lS), min(lW, lE)));
        float lMax = max(lM, max(max(lN, lS), max(lW, lE)));
        if (lMax - lMin >= max(0.0625, lMax * 0.125)) {
            vec2 dir = vec2(-((lNW + lNE) - (lSW + lSE)), (lNW + lSW) - (lNE + lSE));
            float reduce = max((lNW + lNE + lSW + lSE) * 0.03125, 0.0078125);
            dir = clamp(dir / (min(abs(dir.x), abs(dir.y)) + reduce), -8.0, 8.0);
            vec3 A = 0.5 * (sampleSource(dst + dir * (1.0 / 3.0 - 0.5)).rgb + sampleSource(dst + dir * (2.0 / 3.0 - 0.5)).rgb);
            vec3 B = A * 0.5 + 0.25 * (sampleSource(dst + dir * -0.5).rgb + sampleSource(dst + dir * 0.5).rgb);
            float lB = luma(B);
            color.rgb = (lB < lMin || lB > lMax) ? A : B;
        }
    }

    if (post && uBloom == 1) {
        vec3 bloom = vec3(0.0);
        float wsum = 0.0;
        vec2 texel = 1.0 / uSrcSize;
        for (int y = -3; y <= 3; ++y) {
            for (int x = -3; x <= 3; ++x) {
                vec3 s = texture(uTex, vTexCoord + vec2(x, y) * 2.0 * texel).rgb;
                float b = max(luma(s) - uBloomThreshold, 0.0) / max(1.0 - uBloomThreshold, 0.001);
                float w = exp(-float(x * x + y * y) / 6.0);
                bloom += s * b * w;
                wsum += w;
            }
        }
        bloom /= max(wsum, 0.001);
        color.rgb = clamp(color.rgb + bloom * uBloomIntensity, 0.0, 1.0);
    }
#endif

    vec3 rgb = clamp(color.rgb * uColorScale + uColorBias / 255.0, 0.0, 1.0);
#if OUTPUT_POST
    if (post) {
        rgb += uBrightness;
        rgb = (rgb - 0.5) * (uContrast * uLevelCon) + 0.5;
        rgb = mix(vec3(luma(rgb)), rgb, uSaturation * uLevelSat);
        rgb *= uColorTint;
        if (uTonemap == 1) {
            vec3 t = rgb / (rgb * 0.45 + 0.62);
            t = pow(max(t, vec3(0.0)), vec3(0.90));
            rgb = mix(rgb, t, 0.5);
        }
        rgb = clamp(rgb, 0.0, 1.0);
    }
#endif
    rgb = pow(rgb, vec3(1.0 / max(uGamma, 0.001)));
#if OUTPUT_POST
    if (post && uVignette > 0.0) {
        vec2 v = vTexCoord - 0.5;
        float d = dot(v, v) * 2.0;
        rgb *= 1.0 - uVignette * smoothstep(0.3, 1.0, d);
    }
#endif
#if OUTPUT_NEIGHBOURHOOD
    if (post && uSharpen > 0.0) {
        vec3 n = sampleSource(dst + vec2(0.0, 1.0)).rgb;
        vec3 s = sampleSource(dst + vec2(0.0, -1.0)).rgb;
        vec3 w = sampleSource(dst + vec2(-1.0, 0.0)).rgb;
        vec3 e = sampleSource(dst + vec2(1.0, 0.0)).rgb;
        vec3 c = rgb;
        vec3 mn = min(c, min(min(n, s), min(w, e)));
        vec3 mx = max(c, max(max(n, s), max(w, e)));
        vec3 amp = sqrt(clamp(min(mn, 1.0 - mx) / max(mx, vec3(0.0001)), 0.0, 1.0));
        vec3 weight = amp * (-0.125 - 0.075 * uSharpen);
        vec3 result = clamp((c + (n + s + w + e) * weight) / (1.0 + 4.0 * weight), mn, mx);
        rgb = mix(rgb, result, uSharpen);
    }
#endif
#if OUTPUT_POST
    if (post && uDither == 1) {
        rgb = clamp(rgb + (bayer(ivec2(dst)) - 0.5) / 255.0, 0.0, 1.0);
    }
#endif
    if (uRgb555 != 0) {
        float threshold = uRgb555 == 2 ? bayer(ivec2(dst)) : 0.5;
        rgb = clamp(floor(clamp(rgb, 0.0, 1.0) * 31.0 + threshold) / 31.0, 0.0, 1.0);
    }
    fragColor = vec4(rgb, color.a);
}
