"""Every int the module takes, however wide, is refused as README promises:
ValueError out of range, TypeError of the wrong type, never another error."""

import pytest

import quorvel
from conftest import DEMO, plugin

HUGE = 2**70
ENORMOUS = 10**400  # too large even for a float
NOTE = [(0.0, 60, 100, 0.2)]
SONG = DEMO / "bassline.mid"


@pytest.mark.parametrize("call, error", [
    (lambda s: s.render([(0.0, HUGE, 100, 0.2)]), ValueError),
    (lambda s: s.render([(0.0, -HUGE, 100, 0.2)]), ValueError),
    (lambda s: s.render([(0.0, 60, HUGE, 0.2)]), ValueError),
    (lambda s: s.render([(ENORMOUS, 60, 100, 0.2)]), ValueError),
    (lambda s: s.render([(0.0, 60, 100, ENORMOUS)]), ValueError),
    (lambda s: s.render(NOTE, rate=HUGE), ValueError),
    (lambda s: s.render(NOTE, rate=ENORMOUS), ValueError),
    (lambda s: s.render(NOTE, block=HUGE), ValueError),
    (lambda s: s.render(NOTE, block=-HUGE), ValueError),
    (lambda s: s.render(NOTE, tail=ENORMOUS), ValueError),
    (lambda s: s.render(NOTE, preroll=ENORMOUS), ValueError),
    (lambda s: s.render(NOTE, max_length=ENORMOUS), ValueError),
    (lambda s: s.render(NOTE, max_length=HUGE), ValueError),
    (lambda s: s.render(NOTE, max_length="60"), TypeError),
    (lambda s: s.render(NOTE, automate={HUGE: [(0.0, 0.5)]}), ValueError),
    (lambda s: s.render(NOTE, automate={"Cut": [(ENORMOUS, 0.5)]}), ValueError),
    (lambda s: s.render(NOTE, automate={"Cut": [(0.0, ENORMOUS)]}), ValueError),
    (lambda s: s.render(SONG, rate=ENORMOUS, isolated=True), ValueError),
    (lambda s: s.render(SONG, block=HUGE, isolated=True), ValueError),
    (lambda s: s.render(SONG, automate={HUGE: [(0.0, 0.5)]}, isolated=True), ValueError),
    (lambda s: s[10**20], ValueError),
    (lambda s: s[-HUGE], ValueError),
    (lambda s: s.__setitem__(HUGE, 0.5), ValueError),
    (lambda s: s.__setitem__("Cut", ENORMOUS), ValueError),
    (lambda s: s.__setitem__("Cut", HUGE), ValueError),
    (lambda s: quorvel.draw_parameters(s, HUGE, seed=1), ValueError),
    (lambda s: quorvel.draw_parameters(s, -1, seed=1), ValueError),
    (lambda s: quorvel.draw_parameters(s, 2.0, seed=1), TypeError),
    (lambda s: quorvel.draw_parameters(s, 1, seed=1.0), TypeError),
    (lambda s: quorvel.render_many([], workers=HUGE), ValueError),
    (lambda s: quorvel.render_many([], job_timeout=HUGE), ValueError),
])
def test_wide_ints_raise_value_or_type_errors(call, error):
    synth = quorvel.Plugin(plugin("QuorvelMono"))
    with pytest.raises(Exception) as raised:
        call(synth)
    assert type(raised.value) is error, repr(raised.value)
    assert len(str(raised.value)) < 300  # a thousand-digit number is named by its size


def test_a_wide_seed_is_a_seed_like_any_other():
    draws = quorvel.draw_parameters(["Cut"], 2, seed=HUGE)
    assert draws == quorvel.draw_parameters(["Cut"], 2, seed=HUGE) != quorvel.draw_parameters(["Cut"], 2, seed=1)
