"""What a location builder hands to the generator: the scene it built in
Blender and how its pictures are cut into sprites."""

from dataclasses import dataclass, field
from typing import Callable, List, Optional, Tuple


@dataclass
class Sprite_spec:
    """Objects drawn as a sprite of their own over the background. A
    removable sprite (something the keeper picks up) is left out of the
    background altogether; the others stay in its shadows and reflections.
    A sprite that only changes how something looks (a lamp that burns) keeps
    its objects in the background as they are without it."""
    name: str
    kind: str
    objects: list
    removable: bool = False
    in_background: bool = False
    # Set up the scene for the sprite's picture and undo it afterwards (a lamp
    # that burns in the sprite only).
    prepare: Optional[Callable[[bool], None]] = None


@dataclass
class Animation_spec:
    """An animated sprite: `pose(i)` puts the objects into frame i."""
    name: str
    kind: str
    objects: list
    frames: int
    pose: Callable[[int], None]


@dataclass
class Map_spec:
    """The walkable ground seen from above, in Blender metres: x from left to
    right, y from top (largest) to bottom. Heights run from min to max."""
    x_range: Tuple[float, float]
    y_range: Tuple[float, float]
    walkable: list
    height_range_cm: Tuple[float, float]
    # Keeps the walker this far from edges and obstacles.
    clearance: float = 0.25
    # The view from above starts at this height, below roofs and ceilings.
    ceiling: float = 100.0


@dataclass
class Location:
    scene_id: str          # also the resource folder, e.g. "scenes/harbour"
    width: int
    height: int
    camera: object
    front_cm: float
    back_cm: float
    # Samples per pixel of the colour renders: rooms lit through windows need
    # more than scenes in the open.
    samples: int = 48
    sprites: List[Sprite_spec] = field(default_factory=list)
    animations: List[Animation_spec] = field(default_factory=list)
    # Points on visible surfaces (Blender metres) that the tests find again.
    markers: list = field(default_factory=list)
    neighbours: dict = field(default_factory=dict)
    walk_map: Optional[Map_spec] = None
    # Further cameras with the same settings as the adventure camera.
    close_up_cameras: list = field(default_factory=list)
    # Lights whose place the game needs (a flame burns there), by name: the
    # manifest gives their positions, and a marker checks each on the camera.
    lights: dict = field(default_factory=dict)
    # Levels of the irradiance volume's octree: leaves of the root's size / 2^depth.
    irradiance_depth: int = 3
    # Further irradiance volumes of the location in another state, by name:
    # `prepare(True)` sets the state up, `prepare(False)` undoes it.
    lighting_variants: dict = field(default_factory=dict)
