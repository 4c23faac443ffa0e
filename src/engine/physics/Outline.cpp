#include "engine/physics/Outline.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <system_error>
#include <unordered_map>

#include "engine/render/Graphics.h"
#include "engine/render/Texture.h"

namespace engine::physics {
namespace {

// Outline work is done on whole pixels, so every orientation test below is exact.
constexpr std::size_t kMaxEntries = 256;       // outlines kept by one cache
constexpr long long kAreaChangePercent = 12;    // how far a simplification may change an area

struct P {
    long long x, y;
    bool operator==(const P&) const = default;
};

long long cross(const P& o, const P& a, const P& b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

long long area2(const std::vector<P>& poly) {
    long long s = 0;
    for (std::size_t i = 0, n = poly.size(); i < n; ++i) {
        const P& a = poly[i];
        const P& b = poly[(i + 1) % n];
        s += a.x * b.y - b.x * a.y;
    }
    return s;
}

int sign(long long v) { return (v > 0) - (v < 0); }

bool onSegment(const P& a, const P& b, const P& p) {
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

// Closed segments ab and cd share a point.
bool segmentsMeet(const P& a, const P& b, const P& c, const P& d) {
    int d1 = sign(cross(c, d, a)), d2 = sign(cross(c, d, b)), d3 = sign(cross(a, b, c)), d4 = sign(cross(a, b, d));
    if (d1 * d2 < 0 && d3 * d4 < 0) return true;
    return (d1 == 0 && onSegment(c, d, a)) || (d2 == 0 && onSegment(c, d, b)) || (d3 == 0 && onSegment(a, b, c)) ||
           (d4 == 0 && onSegment(a, b, d));
}

// No two edges meet except neighbours at their shared vertex.
bool isSimple(const std::vector<P>& poly) {
    std::size_t n = poly.size();
    if (n < 3) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const P& a = poly[i];
        const P& b = poly[(i + 1) % n];
        if (a == b) return false;
        for (std::size_t j = i + 1; j < n; ++j) {
            bool neighbours = j == i + 1 || (i == 0 && j == n - 1);
            const P& c = poly[j];
            const P& d = poly[(j + 1) % n];
            if (neighbours) {
                // Neighbours share one vertex; they must not fold back onto each other.
                const P& shared = j == i + 1 ? b : a;
                const P& far1 = j == i + 1 ? a : b;
                const P& far2 = j == i + 1 ? d : c;
                if (cross(shared, far1, far2) == 0 &&
                    (far1.x - shared.x) * (far2.x - shared.x) + (far1.y - shared.y) * (far2.y - shared.y) > 0)
                    return false;
                continue;
            }
            if (segmentsMeet(a, b, c, d)) return false;
        }
    }
    return true;
}

void dropCollinear(std::vector<P>& poly) {
    bool changed = true;
    while (changed && poly.size() >= 3) {
        changed = false;
        for (std::size_t i = 0; i < poly.size() && poly.size() >= 3; ++i) {
            std::size_t n = poly.size();
            const P& a = poly[(i + n - 1) % n];
            const P& b = poly[i];
            const P& c = poly[(i + 1) % n];
            if (a == b || cross(a, b, c) == 0) {
                poly.erase(poly.begin() + long(i));
                changed = true;
                --i;
            }
        }
    }
}

double distanceToSegment(const P& p, const P& a, const P& b) {
    double dx = double(b.x - a.x), dy = double(b.y - a.y);
    double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? std::clamp((double(p.x - a.x) * dx + double(p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    double ex = double(a.x) + t * dx - double(p.x), ey = double(a.y) + t * dy - double(p.y);
    return std::sqrt(ex * ex + ey * ey);
}

void keepFar(const std::vector<P>& poly, std::size_t from, std::size_t to, double tolerance, std::vector<char>& keep) {
    std::size_t n = poly.size();
    // Iterative so that a long boundary cannot exhaust the stack.
    std::vector<std::pair<std::size_t, std::size_t>> work{{from, to}};
    while (!work.empty()) {
        auto [s, e] = work.back();
        work.pop_back();
        double best = -1;
        std::size_t at = s;
        for (std::size_t i = (s + 1) % n; i != e; i = (i + 1) % n) {
            double d = distanceToSegment(poly[i], poly[s], poly[e]);
            if (d > best) best = d, at = i;
        }
        if (at != s && best > tolerance) {
            keep[at] = 1;
            work.push_back({s, at});
            work.push_back({at, e});
        }
    }
}

// Douglas-Peucker on a closed boundary: the two vertices farthest apart always stay.
std::vector<P> simplify(const std::vector<P>& poly, double tolerance) {
    std::size_t n = poly.size();
    if (n <= 4 || tolerance <= 0) return poly;
    std::size_t a = 0;
    for (std::size_t i = 1; i < n; ++i)
        if (poly[i].x < poly[a].x || (poly[i].x == poly[a].x && poly[i].y < poly[a].y)) a = i;
    std::size_t b = a;
    long long far = -1;
    for (std::size_t i = 0; i < n; ++i) {
        long long dx = poly[i].x - poly[a].x, dy = poly[i].y - poly[a].y;
        if (dx * dx + dy * dy > far) far = dx * dx + dy * dy, b = i;
    }
    std::vector<char> keep(n, 0);
    keep[a] = keep[b] = 1;
    keepFar(poly, a, b, tolerance, keep);
    keepFar(poly, b, a, tolerance, keep);
    std::vector<P> out;
    for (std::size_t i = 0; i < n; ++i)
        if (keep[i]) out.push_back(poly[i]);
    dropCollinear(out);
    return out;
}

bool acceptable(const std::vector<P>& s, long long originalArea) {
    if (s.size() < 3) return false;
    long long a = area2(s);
    if (a <= 0 || std::llabs(a - originalArea) * 100 > originalArea * kAreaChangePercent) return false;
    return isSimple(s);
}

constexpr std::size_t kMaxLoopVertices = 48;   // a simplified boundary is cut down to this
constexpr std::size_t kMaxClipVertices = 400;  // beyond this the area's convex hull stands in

// The boundary simplified as far as it stays simple, close to the original area and short.
std::vector<P> simplified(const std::vector<P>& loop, int cell) {
    long long area = area2(loop);
    std::vector<P> best = loop;
    // Three quarters of a cell straightens the steps of a diagonal (their corners lie 0.71 cells
    // off it) and keeps corners that stand out further.
    double tol = 0.75 * cell;
    // Coarser first: a finer tolerance is tried only when the coarse one broke the shape.
    for (int i = 0; i < 12; ++i, tol /= 2) {
        std::vector<P> s = simplify(loop, tol);
        if (acceptable(s, area)) {
            best = std::move(s);
            break;
        }
        if (tol < 0.25) break;
    }
    tol = std::max(1.0, 0.75 * cell);
    for (int i = 0; i < 16 && best.size() > kMaxLoopVertices; ++i) {
        tol *= 2;
        std::vector<P> s = simplify(loop, tol);
        if (!acceptable(s, area)) break;
        best = std::move(s);
    }
    return best;
}

std::vector<P> convexHull(std::vector<P> pts) {
    std::sort(pts.begin(), pts.end(), [](const P& a, const P& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    if (pts.size() < 3) return pts;
    std::vector<P> h(2 * pts.size());
    std::size_t k = 0;
    for (const P& p : pts) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], p) <= 0) --k;
        h[k++] = p;
    }
    for (std::size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
        h[k++] = pts[i];
    }
    h.resize(k - 1);
    return h;
}

// A convex polygon cut into fans of at most kMaxPieceVertices vertices.
void splitConvex(const std::vector<P>& poly, std::vector<std::vector<P>>& out) {
    std::size_t n = poly.size();
    if (n < 3) return;
    for (std::size_t start = 1; start + 1 < n; start += kMaxPieceVertices - 2) {
        std::vector<P> piece{poly[0]};
        for (std::size_t i = start; i < n && piece.size() < std::size_t(kMaxPieceVertices); ++i) piece.push_back(poly[i]);
        if (piece.size() >= 3) out.push_back(std::move(piece));
    }
}

bool inTriangle(const P& p, const P& a, const P& b, const P& c) {
    return cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0;
}

// Ear clipping of a simple polygon with a positive area; false when no ear can be found.
bool triangulate(const std::vector<P>& poly, std::vector<std::vector<int>>& tris) {
    std::vector<int> v(poly.size());
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = int(i);
    while (v.size() > 3) {
        std::size_t m = v.size();
        bool cut = false;
        for (std::size_t k = 0; k < m && !cut; ++k) {
            int a = v[(k + m - 1) % m], b = v[k], c = v[(k + 1) % m];
            long long cr = cross(poly[a], poly[b], poly[c]);
            if (cr < 0) continue;
            if (cr == 0) {  // a straight vertex: no triangle, just drop it
                v.erase(v.begin() + long(k));
                cut = true;
                break;
            }
            bool ear = true;
            for (int j : v) {
                if (j == a || j == b || j == c) continue;
                if (inTriangle(poly[j], poly[a], poly[b], poly[c])) {
                    ear = false;
                    break;
                }
            }
            if (ear) {
                tris.push_back({a, b, c});
                v.erase(v.begin() + long(k));
                cut = true;
            }
        }
        if (!cut) return false;
    }
    if (v.size() == 3 && cross(poly[v[0]], poly[v[1]], poly[v[2]]) > 0) tris.push_back({v[0], v[1], v[2]});
    return true;
}

bool convexAt(const std::vector<P>& poly, const std::vector<int>& idx) {
    std::size_t n = idx.size();
    for (std::size_t i = 0; i < n; ++i)
        if (cross(poly[idx[(i + n - 1) % n]], poly[idx[i]], poly[idx[(i + 1) % n]]) < 0) return false;
    return true;
}

void dropStraight(const std::vector<P>& poly, std::vector<int>& idx) {
    for (std::size_t i = 0; i < idx.size() && idx.size() > 3;) {
        std::size_t n = idx.size();
        if (cross(poly[idx[(i + n - 1) % n]], poly[idx[i]], poly[idx[(i + 1) % n]]) == 0) idx.erase(idx.begin() + long(i));
        else ++i;
    }
}

// Joins triangles that share an edge while the result stays convex and small enough.
std::vector<std::vector<int>> mergeConvex(const std::vector<P>& poly, std::vector<std::vector<int>> parts) {
    bool merged = true;
    while (merged) {
        merged = false;
        for (std::size_t i = 0; i < parts.size() && !merged; ++i) {
            for (std::size_t j = i + 1; j < parts.size() && !merged; ++j) {
                const auto& p = parts[i];
                const auto& q = parts[j];
                // Find an edge a->b of p that q walks as b->a.
                for (std::size_t s = 0; s < p.size() && !merged; ++s) {
                    int a = p[s], b = p[(s + 1) % p.size()];
                    auto qa = std::find(q.begin(), q.end(), a);
                    if (qa == q.end()) continue;
                    std::size_t qi = std::size_t(qa - q.begin());
                    if (q[(qi + q.size() - 1) % q.size()] != b) continue;
                    // p from b round to a, then q's vertices after a up to before b.
                    std::vector<int> m;
                    for (std::size_t k = 0; k < p.size(); ++k) m.push_back(p[(s + 1 + k) % p.size()]);
                    for (std::size_t k = 1; k + 1 < q.size(); ++k) m.push_back(q[(qi + k) % q.size()]);
                    if (!convexAt(poly, m)) continue;
                    dropStraight(poly, m);
                    if (m.size() > std::size_t(kMaxPieceVertices)) continue;
                    parts[i] = std::move(m);
                    parts.erase(parts.begin() + long(j));
                    merged = true;
                }
            }
        }
    }
    return parts;
}

// Convex pieces of one simplified boundary (a simple polygon with a positive area).
void decompose(const std::vector<P>& loop, std::vector<std::vector<P>>& out) {
    std::vector<P> poly = loop;
    dropCollinear(poly);
    std::vector<std::vector<int>> tris;
    if (poly.size() < 3) return;
    if (poly.size() > kMaxClipVertices || !triangulate(poly, tris)) {
        splitConvex(convexHull(poly), out);
        return;
    }
    for (auto& piece : mergeConvex(poly, std::move(tris))) {
        std::vector<P> pts;
        for (int i : piece) pts.push_back(poly[std::size_t(i)]);
        if (pts.size() >= 3 && area2(pts) > 0) out.push_back(std::move(pts));
    }
}

// The cell grid, padded by one empty cell on every side.
struct Grid {
    int w = 0, h = 0;  // padded size
    std::vector<std::uint8_t> cells;
    std::uint8_t& at(int x, int y) { return cells[std::size_t(y) * std::size_t(w) + std::size_t(x)]; }
    bool solid(int x, int y) const { return cells[std::size_t(y) * std::size_t(w) + std::size_t(x)] == 1; }
};

// Marks every empty cell that the outside reaches (through sides, not corners) and fills the
// rest: an outline has no holes.
void fillHoles(Grid& g) {
    for (auto& c : g.cells)
        if (c != 1) c = 0;
    std::vector<std::pair<int, int>> work{{0, 0}};
    g.at(0, 0) = 2;
    while (!work.empty()) {
        auto [x, y] = work.back();
        work.pop_back();
        const int nx[4] = {x + 1, x - 1, x, x}, ny[4] = {y, y, y + 1, y - 1};
        for (int k = 0; k < 4; ++k) {
            if (nx[k] < 0 || ny[k] < 0 || nx[k] >= g.w || ny[k] >= g.h || g.at(nx[k], ny[k]) != 0) continue;
            g.at(nx[k], ny[k]) = 2;
            work.push_back({nx[k], ny[k]});
        }
    }
    for (auto& c : g.cells) c = c == 2 ? 0 : 1;
}

// Two cells meeting only at a corner would make a boundary touch itself there; one of the other
// two cells of that square is filled instead. True when anything changed.
bool joinCorners(Grid& g) {
    bool changed = false;
    for (int y = 0; y + 1 < g.h; ++y)
        for (int x = 0; x + 1 < g.w; ++x) {
            bool a = g.solid(x, y), b = g.solid(x + 1, y), c = g.solid(x, y + 1), d = g.solid(x + 1, y + 1);
            if (a && d && !b && !c) g.at(x + 1, y) = 1, changed = true;
            else if (b && c && !a && !d) g.at(x, y) = 1, changed = true;
        }
    return changed;
}

// Boundaries of the solid areas along cell sides, in corner coordinates of the padded grid, each
// walked with the area on the same side (a positive shoelace area).
std::vector<std::vector<P>> traceBoundaries(const Grid& g) {
    const long long stride = g.w + 1;
    auto vid = [&](int x, int y) { return (long long)y * stride + x; };
    std::unordered_map<long long, long long> next;  // corner -> next corner along a boundary
    for (int y = 1; y + 1 < g.h; ++y)
        for (int x = 1; x + 1 < g.w; ++x) {
            if (!g.solid(x, y)) continue;
            if (!g.solid(x, y - 1)) next[vid(x, y)] = vid(x + 1, y);
            if (!g.solid(x + 1, y)) next[vid(x + 1, y)] = vid(x + 1, y + 1);
            if (!g.solid(x, y + 1)) next[vid(x + 1, y + 1)] = vid(x, y + 1);
            if (!g.solid(x - 1, y)) next[vid(x, y + 1)] = vid(x, y);
        }
    std::vector<std::vector<P>> loops;
    while (!next.empty()) {
        long long start = next.begin()->first, at = start;
        std::vector<P> loop;
        while (true) {
            auto it = next.find(at);
            if (it == next.end()) break;  // cannot happen on a grid without corner joins
            loop.push_back({at % stride, at / stride});
            long long to = it->second;
            next.erase(it);
            at = to;
            if (at == start) break;
        }
        dropCollinear(loop);
        if (loop.size() >= 3 && area2(loop) > 0) loops.push_back(std::move(loop));
    }
    return loops;
}

std::shared_ptr<Outline> makeBox(int width, int height) {
    auto o = std::make_shared<Outline>();
    o->width = std::max(0, width);
    o->height = std::max(0, height);
    o->box = true;
    double w = o->width, h = o->height;
    o->pieces.push_back({{0, 0}, {w, 0}, {w, h}, {0, h}});
    return o;
}

// The grid's cell in whole pixels, 1..1024; not finite: 1.
int cellSize(double coarseness) {
    return std::isfinite(coarseness) ? int(std::lround(std::clamp(coarseness, 1.0, 1024.0))) : 1;
}

}  // namespace

std::shared_ptr<const Outline> boxOutline(int width, int height) { return makeBox(width, height); }

std::shared_ptr<const Outline> traceOutline(const std::uint8_t* rgba, int width, int height, int pitch,
                                            double coarseness) {
    if (!rgba || width <= 0 || height <= 0 || width > kMaxTraceSide || height > kMaxTraceSide)
        return makeBox(width, height);
    int cell = cellSize(coarseness);
    Grid g;
    g.w = (width + cell - 1) / cell + 2;
    g.h = (height + cell - 1) / cell + 2;
    g.cells.assign(std::size_t(g.w) * std::size_t(g.h), 0);
    bool any = false;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = rgba + std::size_t(y) * std::size_t(pitch);
        int gy = y / cell + 1;
        for (int x = 0; x < width; ++x)
            if (row[std::size_t(x) * 4 + 3] > 0) {
                g.at(x / cell + 1, gy) = 1;
                any = true;
            }
    }
    if (!any) return makeBox(width, height);
    do fillHoles(g);
    while (joinCorners(g));

    std::vector<std::vector<P>> loops = traceBoundaries(g);
    std::sort(loops.begin(), loops.end(), [](const auto& a, const auto& b) { return area2(a) > area2(b); });
    if (loops.size() > std::size_t(kMaxAreas)) loops.resize(std::size_t(kMaxAreas));

    auto out = std::make_shared<Outline>();
    out->width = width;
    out->height = height;
    std::vector<std::vector<P>> pieces;
    for (auto& loop : loops) {
        // Corners of the padded grid to pixels; the last cells of a row or column may be narrower.
        for (P& p : loop) {
            p.x = std::min<long long>((p.x - 1) * cell, width);
            p.y = std::min<long long>((p.y - 1) * cell, height);
        }
        dropCollinear(loop);
        if (loop.size() < 3 || area2(loop) <= 0) continue;
        decompose(simplified(loop, cell), pieces);
    }
    for (auto& piece : pieces) {
        std::vector<Vec2> v;
        for (const P& p : piece) v.push_back({double(p.x), double(p.y)});
        out->pieces.push_back(std::move(v));
    }
    if (out->pieces.empty()) return makeBox(width, height);
    return out;
}

std::shared_ptr<const Outline> OutlineCache::get(const std::filesystem::path& file, double coarseness) {
    std::error_code ec;
    auto size = std::filesystem::file_size(file, ec);
    if (ec) return nullptr;
    auto mtime = std::filesystem::last_write_time(file, ec);
    if (ec) return nullptr;
    int cell = cellSize(coarseness);
    Key key{file.string(), size, std::int64_t(mtime.time_since_epoch().count()), cell};
    if (auto it = entries_.find(key); it != entries_.end()) return it->second;
    if (entries_.size() >= kMaxEntries) entries_.clear();
    std::shared_ptr<Texture> tex = graphics_.loadTexture(file);
    if (!tex || !tex->surface()) return nullptr;
    SDL_Surface* s = tex->surface();
    std::shared_ptr<const Outline> o;
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    o = traceOutline(static_cast<const std::uint8_t*>(s->pixels), s->w, s->h, s->pitch, cell);
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    entries_[key] = o;
    return o;
}

}  // namespace engine::physics
