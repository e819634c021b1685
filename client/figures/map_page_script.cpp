/*
 * Holds the map page's stylesheet and script as raw strings, which mapPageHtml places after its
 * own data. The script relies on globals set before it: L, trips, rest, restTrips, marks, offsets,
 * zone and noAltitude. It also needs the elements #map, #figures, #fold, #statistics, #profile and
 * #details. Lines are compact polylines: each number is a zigzag-signed run of 5-bit groups offset
 * by 63, and positions are in 1e-5 degrees, matching encodePolyline. A trip's points carry five
 * numbers each: latitude, longitude, time step, speed code (0 for none, else tenths of km/h plus
 * one) and altitude step, or noAltitude. show() runs at load and on every hash change. The body's
 * data attributes record how much was drawn.
 */
#include "figures/map_page_script.h"

namespace trk7700::client {

// The table panel sits at the bottom left above the map. show() pads the fitted view by its
// current height so the track stays clear of it. The .folded class, toggled by the fold button,
// hides the table and its note. tr.chosen is the row that highlight() marks for the trip in the
// hash. The first three table columns are left-aligned and the rest right-aligned. .trk-mark is
// the round numbered icon of a mark. #details and #profile are the hover readout and the
// altitude/speed chart.
const char *const kMapPageStyle = R"(
html, body { margin: 0; height: 100%; font: 13px/1.35 sans-serif; }
#map { position: absolute; inset: 0; background: #eef0ec; }
#figures { position: absolute; z-index: 1000; left: 10px; bottom: 22px; max-height: 35%; overflow: auto;
  background: rgba(255, 255, 255, 0.93); border-radius: 4px; padding: 6px 8px; box-shadow: 0 1px 4px #0005; }
#figures header { display: flex; gap: 12px; align-items: baseline; }
#figures h1 { font-size: 14px; margin: 0 0 4px; }
#figures.folded #statistics, #figures.folded p { display: none; }
#figures.folded h1 { margin: 0; }
#fold { font: inherit; padding: 0 6px; }
#statistics { border-collapse: collapse; }
#statistics th, #statistics td { padding: 1px 7px; text-align: right; white-space: nowrap; }
#statistics th:nth-child(-n+3), #statistics td:nth-child(-n+3) { text-align: left; }
#statistics tr.total td { border-top: 1px solid #888; font-weight: bold; }
#statistics tr.chosen td { background: #ffe9a8; font-weight: bold; }
#statistics a { color: inherit; }
#figures p { margin: 4px 0 0; max-width: 60em; color: #444; }
#profile { position: absolute; z-index: 1000; right: 10px; top: 10px; background: rgba(255, 255, 255, 0.93);
  border-radius: 4px; padding: 6px 8px; box-shadow: 0 1px 4px #0005; font-size: 12px; }
#details { position: absolute; z-index: 1000; left: 54px; top: 10px; background: rgba(255, 255, 255, 0.95);
  border-radius: 4px; padding: 4px 8px; box-shadow: 0 1px 4px #0005; font-size: 12px; }
.swatch { display: inline-block; width: 10px; height: 10px; margin-right: 5px; border-radius: 2px; }
.trk-mark { background: #ffd92f; border: 2px solid #333; border-radius: 50%; text-align: center;
  font: bold 11px/18px sans-serif; color: #111; box-sizing: border-box; }
)";

// Decodes the lines, draws one per trip (its segments apart) and the trips
// not listed in the table as one grey line, and fits the view to them. A
// chosen trip (#trip=N, the links of the table) is drawn above the others,
// which fade, and the view fits it alone; its marks and, under the pointer,
// its nearest point's time, speed and altitude are shown. Tiles only when the
// browser is online; the lines need none.
const char *const kMapPageScript = R"(
function numbers(text) {
  const values = [];
  let at = 0;
  while (at < text.length) {
    let shift = 0, value = 0, byte;
    do { byte = text.charCodeAt(at++) - 63; value |= (byte & 0x1f) << shift; shift += 5; } while (byte >= 0x20);
    values.push(value & 1 ? ~(value >> 1) : value >> 1);
  }
  return values;
}
function decode(text) {
  const values = numbers(text), points = [];
  let lat = 0, lon = 0;
  for (let i = 0; i + 1 < values.length; i += 2) {
    lat += values[i]; lon += values[i + 1];
    points.push([lat / 1e5, lon / 1e5]);
  }
  return points;
}
const map = L.map('map', { zoomSnap: 0.25, preferCanvas: rest.length > 0 });
L.control.scale({ imperial: false, position: 'bottomright' }).addTo(map);
if (navigator.onLine) {
  L.tileLayer('https://tile.openstreetmap.org/{z}/{x}/{y}.png', { maxZoom: 19,
    attribution: '&copy; <a href="https://www.openstreetmap.org/copyright">OpenStreetMap</a> contributors' }).addTo(map);
}
let bounds = null;
const tripByNumber = {};
function extend(b) { bounds = bounds ? bounds.extend(b) : L.latLngBounds(b.getSouthWest(), b.getNorthEast()); }
trips.forEach(function (trip) {
  const parts = trip.lines.map(decode).filter(function (part) { return part.length > 0; });
  const points = [].concat.apply([], parts);
  if (points.length === 0) return;
  trip.layer = points.length > 1
    ? L.polyline(parts, { color: trip.colour, weight: 3, opacity: 0.9, className: 'trk-trip' })
    : L.circleMarker(points[0], { color: trip.colour, radius: 4, className: 'trk-trip' });
  trip.layer.bindTooltip('Trip ' + trip.number + ': ' + trip.label).addTo(map);
  trip.bounds = L.latLngBounds(points);
  tripByNumber[trip.number] = trip;
  extend(trip.bounds);
});
let restLayer = null;
if (rest.length > 0) {
  const parts = rest.map(decode).filter(function (part) { return part.length > 0; });
  if (parts.length > 0) {
    restLayer = L.polyline(parts, { color: '#777', weight: 2, opacity: 0.7, className: 'trk-rest' }).addTo(map);
    extend(restLayer.getBounds());
  }
}
// Every mark while there are few; else the chosen trip's only.
const markLayer = L.layerGroup().addTo(map);
const kAllMarksUpTo = 50;
marks.forEach(function (m) {
  const text = 'Mark ' + m.number + ', ' + m.time;
  m.marker = L.marker([m.lat, m.lon], { title: text, icon: L.divIcon({ className: 'trk-mark', html: m.number,
    iconSize: [22, 22] }) }).bindPopup(text);
  bounds = bounds ? bounds.extend([m.lat, m.lon]) : L.latLngBounds([[m.lat, m.lon]]);
});
function showMarks(chosen) {
  markLayer.clearLayers();
  marks.forEach(function (m) {
    if (chosen ? m.trip === chosen.number : marks.length <= kAllMarksUpTo) markLayer.addLayer(m.marker);
  });
}
function highlight(chosen) {
  trips.forEach(function (trip) {
    if (!trip.layer) return;
    if (!chosen) trip.layer.setStyle({ weight: 3, opacity: 0.9 });
    else if (trip === chosen) trip.layer.setStyle({ weight: 5, opacity: 1 });
    else trip.layer.setStyle({ weight: 2, opacity: 0.2 });
  });
  if (restLayer) restLayer.setStyle({ opacity: chosen ? 0.15 : 0.7 });
  if (chosen) chosen.layer.bringToFront();
  document.querySelectorAll('#statistics a[href^="#trip="]').forEach(function (link) {
    link.closest('tr').classList.toggle('chosen', chosen !== null && link.getAttribute('href') === '#trip=' + chosen.number);
  });
}
// Altitude (blue) and speed (red) along the distance of a trip, as SVG.
function drawProfile(trip) {
  const box = document.getElementById('profile');
  const p = trip ? trip.profile : [];
  if (p.length < 2) { box.style.display = 'none'; return; }
  box.style.display = '';
  const w = 360, h = 110, km = p[p.length - 1][0] || 1;
  function line(k, colour) {
    const values = p.filter(function (q) { return q[k] !== null; });
    if (values.length < 2) return ['', null, null];
    let lo = Infinity, hi = -Infinity;
    values.forEach(function (q) { lo = Math.min(lo, q[k]); hi = Math.max(hi, q[k]); });
    const span = hi - lo || 1;
    const xy = values.map(function (q) {
      return (q[0] / km * w).toFixed(1) + ',' + (h - (q[k] - lo) / span * (h - 10) - 5).toFixed(1); });
    return ['<polyline fill="none" stroke-width="1.5" stroke="' + colour + '" points="' + xy.join(' ') + '"/>', lo, hi];
  }
  const alt = line(1, '#2171b5'), speed = line(2, '#d7301f');
  let legend = 'Trip ' + trip.number + ', ' + km.toFixed(2) + ' km';
  if (alt[1] !== null) legend += '; altitude ' + Math.round(alt[1]) + ' to ' + Math.round(alt[2]) + ' m';
  if (speed[1] !== null) legend += '; speed up to ' + speed[2].toFixed(0) + ' km/h';
  box.innerHTML = '<div>' + legend + '</div><svg width="' + w + '" height="' + h + '">' + alt[0] + speed[0] + '</svg>';
}
// A trip's points with their time, speed and altitude, decoded when first asked for.
function tripPoints(trip) {
  if (trip.decoded) return trip.decoded;
  const v = numbers(trip.points), out = [];
  let lat = 0, lon = 0, time = trip.start, altitude = 0;
  for (let i = 0; i + 4 < v.length; i += 5) {
    lat += v[i]; lon += v[i + 1]; time += v[i + 2];
    const known = v[i + 4] !== noAltitude;
    if (known) altitude += v[i + 4];
    out.push({ latlng: L.latLng(lat / 1e5, lon / 1e5), time: time, speed: v[i + 3] ? (v[i + 3] - 1) / 10 : null,
      altitude: known ? altitude : null });
  }
  trip.decoded = out;
  return out;
}
function localTime(utc) {
  let offset = offsets.length ? offsets[0][1] : 0;
  offsets.forEach(function (o) { if (o[0] <= utc) offset = o[1]; });
  return new Date((utc + offset) * 1000).toISOString().slice(0, 19).replace('T', ' ') + ' ' + zone;
}
const details = document.getElementById('details');
const nearest = L.circleMarker([0, 0], { radius: 6, color: '#111', weight: 2, fillColor: '#fff', fillOpacity: 1,
  interactive: false, className: 'trk-nearest' });
let hoverTrip = null, projected = null, projectedZoom = null;
function hideDetails() { details.style.display = 'none'; nearest.remove(); }
map.on('mousemove', function (e) {
  if (!hoverTrip) return;
  const points = tripPoints(hoverTrip), zoom = map.getZoom();
  if (projectedZoom !== zoom) {
    projected = points.map(function (p) { return map.project(p.latlng, zoom); });
    projectedZoom = zoom;
  }
  const at = map.project(e.latlng, zoom);
  let best = -1, bestDistance = 20 * 20;
  for (let i = 0; i < projected.length; ++i) {
    const dx = projected[i].x - at.x, dy = projected[i].y - at.y, d = dx * dx + dy * dy;
    if (d < bestDistance) { best = i; bestDistance = d; }
  }
  if (best < 0) { hideDetails(); return; }
  const p = points[best];
  nearest.setLatLng(p.latlng).addTo(map);
  details.textContent = 'Trip ' + hoverTrip.number + ', point ' + (best + 1) + ': ' + localTime(p.time) + ', ' +
    (p.speed === null ? 'no speed' : p.speed.toFixed(1) + ' km/h') + ', ' +
    (p.altitude === null ? 'no altitude' : p.altitude + ' m');
  details.style.display = '';
});
map.on('mouseout', hideDetails);
const figures = document.getElementById('figures'), fold = document.getElementById('fold');
fold.addEventListener('click', function () {
  const folded = figures.classList.toggle('folded');
  fold.textContent = folded ? 'Show table' : 'Hide table';
  fold.setAttribute('aria-expanded', String(!folded));
});
// The whole track, or one trip, clear of the table. The view first: the
// lines take a new style only once they lie on a map with a view.
function show() {
  const wanted = /^#trip=(\d+)$/.exec(location.hash);
  const chosen = wanted && tripByNumber[wanted[1]] ? tripByNumber[wanted[1]] : null;
  const b = chosen ? chosen.bounds : bounds;
  if (b) {
    map.fitBounds(b, { paddingTopLeft: [24, 24], paddingBottomRight: [24, figures.offsetHeight + 32], maxZoom: 17,
      animate: false });
  } else {
    map.setView([0, 0], 2);
  }
  const drawn = trips.filter(function (t) { return t.layer; });
  drawProfile(chosen || drawn[0]);
  highlight(chosen);
  showMarks(chosen);
  hoverTrip = chosen || (drawn.length === 1 && restTrips === 0 ? drawn[0] : null);
  projectedZoom = null;
  hideDetails();
}
window.addEventListener('hashchange', show);
show();
document.body.setAttribute('data-drawn', trips.length + restTrips);
)";

}  // namespace trk7700::client
