"""Curves and the geometry values as scripts use them."""

import math

import pytest

from engine import utils


def float_curve(knots):
    curve = utils.Curve_float()
    curve.set_knots(len(knots), [value for _, value in knots], [t for t, _ in knots])
    return curve


@pytest.mark.parametrize("knots, t, expected", [
    ([(0, 0), (1, 10)], 0.5, 5.0),
    ([(0, 0), (1, 10)], 1.0, 10.0),
    ([(0, 0), (1, 10)], 2.0, 20.0),  # beyond the last knot the end segment goes on
    ([(0, 0), (1, 1), (2, 0)], 1.0, 1.0),
    ([(0, 4)], 9.0, 4.0),
    ([], 1.0, 0.0),
])
def test_float_curve_values(knots, t, expected):
    assert float_curve(knots).get_curve(t) == pytest.approx(expected)


@pytest.mark.parametrize("loop, t, same_as", [((0, 2), 5.0, 1.0), ((1, 3), 4.0, 2.0)])
def test_looping_curve_wraps_its_parameter(loop, t, same_as):
    curve = float_curve([(0, 0), (1, 3), (2, 1), (3, 5)])
    expected = curve.get_curve(same_as)
    curve.set_loop(*loop)
    assert curve.get_curve(t) == pytest.approx(expected)


def test_vector_curve_with_knots_set_one_by_one():
    curve = utils.Curve_vector3()
    curve.set_knot_count(2)
    curve.set_knot(0, utils.Vector3(0, 0, 0), 0.0)
    curve.set_knot(1, utils.Vector3(2, 4, 6), 1.0)
    middle = curve.get_curve(0.5)
    assert (middle.x, middle.y, middle.z) == pytest.approx((1, 2, 3))
    assert curve.get_knot_count() == 2
    assert curve.get_knot_t(1) == 1.0
    assert curve.get_knot_interpolant(1).z == 6


@pytest.mark.parametrize("call, message", [
    (lambda c: c.set_knot(2, 1.0, 0.0), "Assertion failed! (index < m_count_knots)."),
    (lambda c: c.get_knot_t(5), "Assertion failed! (index < m_count_knots)."),
    (lambda c: c.set_knots(3, [1.0], [0.0]), None),
])
def test_bad_knot_arguments_are_refused(call, message):
    curve = float_curve([(0, 0), (1, 1)])
    with pytest.raises(RuntimeError) as raised:
        call(curve)
    if message:
        assert str(raised.value) == message
    assert curve.get_curve(0.5) == pytest.approx(0.5)


def test_vectors_and_matrices():
    v = utils.Vector3(3, 4, 0)
    assert utils.vector_length(v) == pytest.approx(5)
    n = utils.vector_normalize(v)
    assert (n.x, n.y, n.z) == pytest.approx((0.6, 0.8, 0))
    assert utils.vector_dot_product(v, utils.Vector3(1, 1, 1)) == pytest.approx(7)
    c = utils.vector_cross_product(utils.Vector3(1, 0, 0), utils.Vector3(0, 1, 0))
    assert (c.x, c.y, c.z) == (0, 0, 1)

    m = utils.matrix_identity()
    m._41, m._42, m._43 = 1, 2, 3
    moved = utils.vector_transform(utils.Vector3(1, 1, 1), m)
    assert (moved.x, moved.y, moved.z, moved.w) == pytest.approx((2, 3, 4, 1))
    t = m.translation()
    assert (t.x, t.y, t.z) == (1, 2, 3)
    inverse = utils.Matrix()
    assert utils.matrix_invert(m, inverse)
    product = utils.matrix_multiply(m, inverse)
    assert [getattr(product, "_%d%d" % (r, c)) for r in range(1, 5) for c in range(1, 5)] == pytest.approx(
        [1 if r == c else 0 for r in range(4) for c in range(4)])

    assert utils.to_degree(utils.to_radian(90)) == pytest.approx(90)
    assert utils.get_dir(0, 0, 0, -1) == pytest.approx(1.5 * math.pi)
    turned = utils.calc_rotated_pos(utils.Vector3(2, 0, 5), utils.Vector3(1, 0, 0), math.pi / 2)
    assert (turned.x, turned.y, turned.z) == pytest.approx((1, 1, 5), abs=1e-6)


def test_singular_matrix_is_refused():
    zero = utils.Matrix(*([0.0] * 16))
    with pytest.raises(RuntimeError):
        utils.matrix_invert(zero, utils.Matrix())
