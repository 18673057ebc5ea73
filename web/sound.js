// The PC's sound in the page: the emulator's samples played through Web
// Audio, behind the page's sound switch.  Browsers let a page start audio
// only from a click or a key, so the audio context is made (or resumed)
// on the visitor's first one while the switch is on.  The switch's state
// is kept in localStorage.
"use strict";

window.ResSound = (function () {
  const StoreKey = "resutil.sound";
  const LeadS = 0.05;      // how far ahead of the clock the samples are queued
  const MaxLagS = 0.4;     // more queued than this and the oldest are dropped

  function create(onChange) {
    let on = localStorage.getItem(StoreKey) !== "off";
    let audio = null;
    let rate = 44100;
    let next = 0;
    // Figures for the tests: the samples played since the page opened, and
    // the edges among them (steps of the speaker's square wave; a speaker
    // at rest gives none, whatever level it rests at).
    const heard = { samples: 0, edges: 0 };
    let last = 0;

    function state() {
      return audio ? audio.state : "none";
    }
    function start() {
      if (!on)
        return;
      if (!audio) {
        const Context = window.AudioContext || window.webkitAudioContext;
        if (!Context)
          return;
        audio = new Context({ sampleRate: rate });
        audio.onstatechange = () => onChange();
      }
      if (audio.state === "suspended")
        audio.resume().then(onChange, onChange);
      onChange();
    }
    function setOn(value) {
      on = value;
      localStorage.setItem(StoreKey, on ? "on" : "off");
      if (on)
        start();
      else if (audio)
        audio.suspend().then(onChange, onChange);
      onChange();
    }
    function setRate(hz) {
      if (hz > 0)
        rate = hz;
    }
    // A block of samples from the emulator (mono, -1 to 1).
    function play(samples) {
      if (!on || !audio || audio.state !== "running" || samples.length === 0)
        return;
      heard.samples += samples.length;
      for (let i = 0; i < samples.length; i++) {
        if (Math.abs(samples[i] - last) > 0.05)
          heard.edges += 1;
        last = samples[i];
      }
      const buffer = audio.createBuffer(1, samples.length, rate);
      buffer.copyToChannel(samples, 0);
      const source = audio.createBufferSource();
      source.buffer = buffer;
      source.connect(audio.destination);
      const now = audio.currentTime;
      if (next < now + LeadS || next > now + MaxLagS)
        next = now + LeadS;
      source.start(next);
      next += buffer.duration;
    }

    return { start, setOn, setRate, play, state, isOn: () => on, heard, rate: () => rate };
  }

  return { create };
})();
